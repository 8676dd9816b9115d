#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarzel::test
{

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
    // Path of a file in the folder, as the programs under test take names.
    std::string File(const std::string& name) const { return (m_path / name).string(); }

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

} // namespace quarzel::test
