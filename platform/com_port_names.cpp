#include "platform/com_port_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarzel
{
namespace
{

struct FixedRange
{
    const char* prefix;
    int firstNumber;
    int count;
};

constexpr FixedRange FixedRanges[] = {
    {"ttyS", 1, 32},
    {"ttyUSB", 33, 32},
    {"ttyACM", 65, MaxComPortNumber - 65 + 1},
};

// Decimal digits without a leading zero (except "0" itself); -1 otherwise.
int ParseIndex(const std::string& text)
{
    if (text.empty() || text.size() > 4 || (text.size() > 1 && text[0] == '0'))
        return -1;
    int value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string EnvOrEmpty(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string LinkPath(int number)
{
    return (fs::path(ComPortFolder()) / ("COM" + std::to_string(number))).string();
}

// The absolute target of a symbolic link; "" when path is not a link.
std::string ReadLinkTarget(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec)))
        return {};
    fs::path target = fs::read_symlink(path, ec);
    if (ec)
        return {};
    if (target.is_relative())
        target = path.parent_path() / target;
    return target.lexically_normal().string();
}

// False when the link's owner record names this target and nobody holds its lock any more: the
// program that registered the link is gone, and the device may since belong to someone else.
bool OwnerAlive(int number, const std::string& target)
{
    const int fd = ::open(ComPortOwnerRecord(number).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true; // made by hand: the device alone decides
    char named[4096];
    const ssize_t n = ::read(fd, named, sizeof named);
    bool alive = true;
    if (n >= 0 && std::string(named, static_cast<std::size_t>(n)) == target)
    {
        // A shared lock, so that two lookups at once both see a vanished owner.
        alive = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    }
    ::close(fd);
    return alive;
}

bool LinkIsPort(int number, const std::string& target)
{
    std::error_code ec;
    return fs::exists(target, ec) && OwnerAlive(number, target);
}

} // namespace

std::string ComPortOwnerRecord(int number)
{
    return (fs::path(ComPortFolder()) / (".COM" + std::to_string(number) + ".owner")).string();
}

std::string ComPortFolder()
{
    std::string dir = EnvOrEmpty("QUARZEL_PORTS_DIR");
    if (!dir.empty())
        return dir;
    std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
    if (config.empty() || fs::path(config).is_relative())
    {
        std::string home = EnvOrEmpty("HOME");
        config = (fs::path(home.empty() ? "/tmp" : home) / ".config").string();
    }
    return (fs::path(config) / "quarzel" / "ports").string();
}

std::string FixedRuleDevice(int number)
{
    for (const FixedRange& range : FixedRanges)
        if (number >= range.firstNumber && number < range.firstNumber + range.count)
            return "/dev/" + std::string(range.prefix) + std::to_string(number - range.firstNumber);
    return {};
}

int FixedRuleComNumber(const std::string& device)
{
    std::string base = device;
    if (base.rfind("/dev/", 0) == 0)
        base = base.substr(5);
    else if (base.find('/') != std::string::npos)
        return 0;
    for (const FixedRange& range : FixedRanges)
    {
        std::string prefix = range.prefix;
        if (base.rfind(prefix, 0) != 0)
            continue;
        int index = ParseIndex(base.substr(prefix.size()));
        if (index >= 0 && index < range.count)
            return range.firstNumber + index;
    }
    return 0;
}

std::string ComPortDevice(int number)
{
    if (number < 1 || number > MaxComPortNumber)
        return {};
    const fs::path link = LinkPath(number);
    const std::string target = ReadLinkTarget(link);
    if (!target.empty() && LinkIsPort(number, target))
        return link.string();
    return FixedRuleDevice(number);
}

int ComNumberOfDevice(const std::string& device)
{
    // Paths, not files: std::filesystem::equivalent refuses character devices.
    std::error_code ec;
    const auto canonical = fs::weakly_canonical(device, ec);
    for (const auto& link : ListComPortLinks())
    {
        std::error_code linkError;
        if (link.IsPort && !ec && fs::weakly_canonical(link.Target, linkError) == canonical && !linkError)
            return link.Number;
    }
    const int rule = FixedRuleComNumber(device);
    // The rule names the device only when no link has taken its number.
    return rule > 0 && ComPortDevice(rule) == device ? rule : 0;
}

std::vector<ComPortLink> ListComPortLinks()
{
    std::vector<ComPortLink> links;
    std::error_code ec;
    fs::directory_iterator it(ComPortFolder(), ec);
    if (ec)
        return links;
    for (const fs::directory_entry& entry : it)
    {
        const std::string fileName = entry.path().filename().string();
        const auto name = PortName::Parse(fileName);
        // Only the canonical spelling names a port; "com5" or "COM05" are not ours.
        if (!name || !name->IsCom() || name->Number() > MaxComPortNumber || name->Text() != fileName)
            continue;
        const int number = name->Number();
        std::string target = ReadLinkTarget(entry.path());
        if (target.empty())
            continue;
        links.push_back({number, target, LinkIsPort(number, target)});
    }
    std::sort(links.begin(), links.end(),
              [](const ComPortLink& a, const ComPortLink& b) { return a.Number < b.Number; });
    return links;
}

void RegisterComPortLink(int number, const std::string& device)
{
    if (number < 1 || number > MaxComPortNumber)
        throw std::invalid_argument("COM number out of range 1..255: " + std::to_string(number));
    fs::path folder = ComPortFolder();
    fs::create_directories(folder);
    fs::path link = LinkPath(number);
    fs::path target = fs::absolute(device).lexically_normal();
    // Build the new link beside the old one and rename it over, so readers never see a gap.
    fs::path temp = folder / (".COM" + std::to_string(number) + ".new");
    std::error_code ignored;
    fs::remove(temp, ignored);
    fs::create_symlink(target, temp);
    std::error_code ec;
    fs::rename(temp, link, ec);
    if (ec)
    {
        fs::remove(temp, ignored);
        throw std::system_error(ec, "cannot create " + link.string());
    }
}

bool UnregisterComPortLink(int number, const std::string& expectedTarget)
{
    if (number < 1 || number > MaxComPortNumber)
        return false;
    fs::path link = LinkPath(number);
    std::string target = ReadLinkTarget(link);
    if (target.empty())
        return false;
    if (!expectedTarget.empty() && target != fs::absolute(expectedTarget).lexically_normal().string())
        return false;
    std::error_code ec;
    return fs::remove(link, ec);
}

} // namespace quarzel
