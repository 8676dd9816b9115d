/*
 * Walks the program folder recursively and decides by file name alone what a package ships.
 * ProgramFiles hands each regular file's bare name to IsMakersFile and collects the others as
 * sorted relative paths.
 */
#include "package/program_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace quarzel
{
namespace
{

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size test comes first: with a shorter text the unsigned subtraction would wrap.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

bool IsMakersFile(const std::string& fileNameUtf8)
{
    const std::string name = Lower(fileNameUtf8);
    for (const char* end : {".ini", ".hex", "_updatelog.txt", ".log", ".lock", ".zip"})
        if (EndsWith(name, end))
            return true;
    // A temporary file of a save that did not finish: "<name>.tmp<process>_<attempt>".
    const auto tmp = name.rfind(".tmp");
    // A digit must follow ".tmp": "a.zip.tmp4711_0" is left out, while "a.tmp" and "a.tmpl" are
    // shipped.
    return tmp != std::string::npos && tmp + 4 < name.size() &&
           std::isdigit(static_cast<unsigned char>(name[tmp + 4]));
}

std::vector<std::string> ProgramFiles(const std::string& folderUtf8)
{
    namespace fs = std::filesystem;
    const fs::path folder(std::u8string(folderUtf8.begin(), folderUtf8.end()));
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    {
        // Folders are skipped as entries but still descended into, and the name rule holds at
        // every depth.
        if (!it->is_regular_file(ec) || IsMakersFile(Utf8(it->path().filename())))
            continue;
        files.push_back(Utf8(it->path().lexically_relative(folder)));
    }
    // Directory iteration has no defined order; sorting keeps the entry order the same from run to
    // run.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace quarzel
