#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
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

// A fresh folder below the system's temp folder, removed with everything in it at the end.
class TempDir
{
  public:
    TempDir()
    {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            auto candidate = base / ("quarzel-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate))
            {
                m_path = candidate;
                return;
            }
        }
        throw std::runtime_error("no temp folder");
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // Writes bytes exactly as given (binary) and returns the file's path.
    std::filesystem::path Write(const std::string& name, std::string_view content) const
    {
        const auto file = m_path / name;
        std::ofstream out(file, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out)
            throw std::runtime_error("cannot write " + file.string());
        return file;
    }

  private:
    std::filesystem::path m_path;
};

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

} // namespace quarzel::test
