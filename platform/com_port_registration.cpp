#include "platform/com_port_registration.h"

#include "platform/com_port_names.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarzel
{

ComPortRegistration::ComPortRegistration(int number, const std::string& device)
    : m_number(number), m_device(fs::absolute(device).lexically_normal().string())
{
    if (number < 1 || number > MaxComPortNumber)
        throw std::invalid_argument("COM number out of range 1..255: " + std::to_string(number));
    // Taking over a number that names a port would cut the line of whoever uses it, and when this
    // object went it would remove a link the other still needs.
    for (const ComPortLink& link : ListComPortLinks())
        if (link.Number == number && link.IsPort)
            throw std::system_error(EBUSY, std::generic_category(),
                                    "COM" + std::to_string(number) + " is in use already, for " +
                                        link.Target);
    fs::create_directories(ComPortFolder());
    const std::string record = ComPortOwnerRecord(number);
    // A fresh record replaces any old one, so a lock still held on the old one does not stand in
    // the way; it is locked before it takes the record's name, so it is never seen unlocked.
    const std::string temp = record + ".new" + std::to_string(::getpid());
    m_lock = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_lock < 0)
        throw std::system_error(errno, std::generic_category(), "cannot create " + temp);
    const bool written =
        ::write(m_lock, m_device.data(), m_device.size()) == static_cast<ssize_t>(m_device.size());
    if (!written || flock(m_lock, LOCK_EX) != 0 || ::rename(temp.c_str(), record.c_str()) != 0)
    {
        const int error = errno;
        ::close(m_lock);
        ::unlink(temp.c_str());
        throw std::system_error(error, std::generic_category(), "cannot create " + record);
    }
    try
    {
        RegisterComPortLink(number, m_device);
    }
    catch (...)
    {
        ::unlink(record.c_str());
        ::close(m_lock);
        throw;
    }
}

ComPortRegistration::~ComPortRegistration()
{
    UnregisterComPortLink(m_number, m_device);
    // Only our own record: a newer owner of the number has replaced it with a file of its own.
    const std::string record = ComPortOwnerRecord(m_number);
    struct stat ours
    {
    };
    struct stat named
    {
    };
    if (fstat(m_lock, &ours) == 0 && ::stat(record.c_str(), &named) == 0 && ours.st_ino == named.st_ino &&
        ours.st_dev == named.st_dev)
        ::unlink(record.c_str());
    ::close(m_lock);
}

} // namespace quarzel
