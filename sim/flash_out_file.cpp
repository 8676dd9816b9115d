#include "sim/flash_out_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace quarzel::sim
{
namespace
{

[[noreturn]] void Fail(const std::string& path, const std::string& why)
{
    throw std::runtime_error("cannot write --flash-out " + path + ": " + why);
}

// Writes bytes to the temporary file beside path; failures name path, the file the user gave.
void WriteTemporary(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path + ".part", std::ios::binary | std::ios::trunc);
    if (!out)
        Fail(path, std::strerror(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        Fail(path, std::strerror(errno ? errno : EIO));
}

} // namespace

FlashOutFile::FlashOutFile(std::string path) : m_path(std::move(path))
{
    if (m_path.empty())
        return;
    std::error_code ec;
    if (std::filesystem::is_directory(m_path, ec))
        Fail(m_path, "it is a folder");
    // The same steps as a real write, with nothing in it: the folder must take the file and the rename.
    WriteTemporary(m_path, {});
    std::remove((m_path + ".part").c_str());
}

void FlashOutFile::Write(const std::string& bytes) const
{
    if (m_path.empty())
        return;
    WriteTemporary(m_path, bytes);
    const std::string temp = m_path + ".part";
    if (std::rename(temp.c_str(), m_path.c_str()) != 0)
    {
        const int error = errno;
        std::remove(temp.c_str());
        Fail(m_path, std::strerror(error));
    }
}

} // namespace quarzel::sim
