#include "update/settings_text.h"

#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "tools/regular_file.h"
#include "tools/text_conversions.h"

#include <algorithm>
#include <cctype>

namespace quarzel
{

std::optional<std::string> ReadSettingsText(const std::string& fileName)
{
    const RegularFile file(fileName);
    switch (file.Status())
    {
    case RegularFile::Result::Opened:
        break;
    case RegularFile::Result::Missing:
        return std::nullopt;
    case RegularFile::Result::NotRegular:
        throw Exception(Format(msg::rserrnotregularfile, {NativeSeparators(fileName)}));
    case RegularFile::Result::Directory:
    case RegularFile::Result::Failed:
        throw Exception(i18n::Text(msg::rserrfileload));
    }
    const Exception tooLarge(Format(
        msg::rserrsettingstoolarge,
        {FormatByteCount(static_cast<std::int32_t>(MaxSettingsFileSize), true), NativeSeparators(fileName)}));
    if (file.Size() > MaxSettingsFileSize)
        throw tooLarge;

    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.Handle())) > 0)
    {
        text.append(buffer, n);
        // It may grow while it is read.
        if (text.size() > MaxSettingsFileSize)
            throw tooLarge;
    }
    if (std::ferror(file.Handle()) != 0)
        throw Exception(i18n::Text(msg::rserrfileload));
    return text;
}

std::vector<std::string> SettingsLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (pos < text.size())
    {
        auto end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++pos;
    }
    return lines;
}

bool HasKnownSettingsSection(const std::string& text)
{
    static const char* const Known[] = {"quarzel", "advanced", "paketmode"};
    for (const std::string& raw : SettingsLines(text))
    {
        const std::string line = TrimControlChars(raw);
        const auto close = line.find(']');
        if (line.empty() || line[0] != '[' || close == std::string::npos)
            continue;
        std::string name = TrimControlChars(line.substr(1, close - 1));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (std::find(std::begin(Known), std::end(Known), name) != std::end(Known))
            return true;
    }
    return false;
}

} // namespace quarzel
