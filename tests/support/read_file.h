#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quarzel::test
{

// The bytes of a file; empty when it cannot be read (tests compare with what they expect).
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace quarzel::test
