#pragma once

#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarzel::test
{

// A path handed over by the build (environment or compile definition). Under Wine the build's
// absolute Linux paths are reached through drive Z:.
inline std::filesystem::path BuildPath(std::string path)
{
#ifdef _WIN32
    if (!path.empty() && path[0] == '/')
    {
        for (char& c : path)
            if (c == '/')
                c = '\\';
        path = "Z:" + path;
    }
#endif
    return std::filesystem::path(path);
}

// A file of the source tree, e.g. SourceFile("examples/blink/blink.hex").
inline std::filesystem::path SourceFile(const std::string& relative)
{
    const char* root = std::getenv("QUARZEL_SOURCE_DIR");
#ifdef QUARZEL_TEST_SOURCE_DIR
    if (root == nullptr)
        root = QUARZEL_TEST_SOURCE_DIR;
#endif
    if (root == nullptr)
        throw std::runtime_error("QUARZEL_SOURCE_DIR is not set");
    return BuildPath(root) / std::filesystem::path(relative);
}

inline std::string ReadBinary(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// UTF-8 text of a path, as the loader and the command line take file names.
inline std::string Utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Writes bytes to file, making its folders first.
inline void WriteFileWithFolders(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// The names (UTF-8) of what lies directly in folder.
inline std::set<std::string> FileNames(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(Utf8(entry.path().filename()));
    return names;
}

} // namespace quarzel::test
