/*
 * Builds the list of serial ports from sysfs and the COM<n> links. ListSysfsPorts first turns the
 * links into two lookups, then walks the ttys, takes each number from a link or else from the
 * fixed rule, and lets Describe fill in the text and the USB identity. A second walk over the
 * links adds devices that no tty accounted for, so it must run after the first has filled the set
 * of listed devices. Devices are matched by canonical path where one can be resolved, so a link
 * that passes through other symlinks still meets its tty.
 */
#include "platform/sysfs_port_lister.h"

#include "platform/sysfs_root.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace quarzel
{

namespace
{

// First line of a sysfs attribute without trailing blanks; nullopt when it cannot be read.
std::optional<std::string> ReadAttribute(const fs::path& file)
{
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    std::string line;
    std::getline(in, line);
    // The cast matters where char is signed: bytes above 127 would be negative there and be
    // stripped as blanks.
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32)
        line.pop_back();
    return line;
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// One to four hex digits, as idVendor and idProduct hold them.
std::optional<std::uint16_t> HexAttribute(const fs::path& file)
{
    const auto text = ReadAttribute(file);
    // An empty text would pass the loop below and read as 0, and a fifth digit would not fit the
    // 16-bit result.
    if (!text || text->empty() || text->size() > 4)
        return std::nullopt;
    unsigned value = 0;
    for (unsigned char c : *text)
    {
        if (!std::isxdigit(c))
            return std::nullopt;
        const unsigned char u = static_cast<unsigned char>(std::toupper(c));
        // Each digit shifts the earlier ones up by four bits: "16c0" goes 1, 22, 364, 5824, which
        // is 0x16C0.
        value = value * 16 + (u <= '9' ? u - '0' : u - 'A' + 10);
    }
    return static_cast<std::uint16_t>(value);
}

struct TtyDevice
{
    std::string Name;    // ttyUSB0
    fs::path DevicePath; // canonical sysfs path of the tty's device
};

// The USB device directory (the one with idVendor and idProduct) on the way up from a tty's device.
std::optional<fs::path> FindUsbDevice(const fs::path& devicePath, const fs::path& sysfsRoot)
{
    // The root_path test ends the climb when sysfsRoot is not met on the canonical path, for
    // example because it was given through a symlink. The parent of the root is the root itself,
    // so without it the loop would not end.
    for (fs::path dir = devicePath; !dir.empty() && dir != sysfsRoot && dir != dir.root_path();
         dir = dir.parent_path())
    {
        std::error_code ec;
        if (fs::exists(dir / "idVendor", ec) && fs::exists(dir / "idProduct", ec))
            return dir;
    }
    return std::nullopt;
}

std::vector<TtyDevice> ListTtyDevices(const fs::path& sysfsRoot)
{
    std::vector<TtyDevice> devices;
    std::error_code ec;
    // With the error code a missing class/tty directory gives an empty list instead of an
    // exception.
    fs::directory_iterator it(sysfsRoot / "class" / "tty", ec);
    if (ec)
        return devices;
    for (const auto& entry : it)
    {
        const std::string name = entry.path().filename().string();
        std::error_code linkError;
        const fs::path device = fs::canonical(entry.path() / "device", linkError);
        if (linkError)
            continue; // virtual terminals and the like have no device
        // Built-in UART slots that have no hardware behind them report type 0.
        if (auto type = ReadAttribute(entry.path() / "type"); type && *type == "0")
            continue;
        devices.push_back({name, device});
    }
    // Directory order is unspecified, so sorting makes the list repeatable. The order is textual:
    // ttyUSB10 comes before ttyUSB2.
    std::sort(devices.begin(), devices.end(),
              [](const TtyDevice& a, const TtyDevice& b) { return a.Name < b.Name; });
    return devices;
}

// Description and USB identity of a tty.
void Describe(PortRecord& record, const TtyDevice& tty, const fs::path& sysfsRoot)
{
    if (const auto usb = FindUsbDevice(tty.DevicePath, sysfsRoot))
    {
        const auto vendor = HexAttribute(*usb / "idVendor");
        const auto product = HexAttribute(*usb / "idProduct");
        UsbIdentity identity;
        identity.Serial = ReadAttribute(*usb / "serial").value_or("");
        identity.Manufacturer = ReadAttribute(*usb / "manufacturer").value_or("");
        identity.Product = ReadAttribute(*usb / "product").value_or("");
        // The identity is attached only when both IDs could be read; the product text serves the
        // description even without them.
        if (vendor && product)
        {
            identity.VendorId = *vendor;
            identity.ProductId = *product;
            record.usb = identity;
        }
        const std::string shown = identity.Product.empty() ? record.device : identity.Product;
        record.description = shown + " - (USB)";
        return;
    }
    std::error_code ec;
    // The link leads to the directory of the bus, whose last path component is the bus name.
    const fs::path subsystem = fs::canonical(tty.DevicePath / "subsystem", ec);
    const std::string bus = ec ? std::string("SERIAL") : Upper(subsystem.filename().string());
    record.description = record.device + " - (" + bus + ")";
}

} // namespace

std::vector<PortRecord> ListSysfsPorts(const std::string& sysfsRoot, const std::vector<ComPortLink>& links)
{
    const fs::path root(sysfsRoot);

    // A link names its device and overrides the fixed rule for the number it holds.
    std::map<std::string, int> linkedNumber; // canonical device -> lowest linked number
    std::set<int> linkedNumbers;
    for (const auto& link : links)
    {
        if (!link.IsPort)
            continue;
        // The number is reserved before the target is resolved, so even a dangling link keeps the
        // fixed rule from giving it to another tty.
        linkedNumbers.insert(link.Number);
        std::error_code ec;
        const std::string device = fs::canonical(link.Target, ec).string();
        // The first link to a device wins, which is the lowest number when links come in ascending
        // order.
        if (!ec && !linkedNumber.count(device))
            linkedNumber[device] = link.Number;
    }

    std::vector<PortRecord> ports;
    std::set<std::string> listed;
    for (const auto& tty : ListTtyDevices(root))
    {
        const std::string devicePath = "/dev/" + tty.Name;
        std::error_code ec;
        // A tty known to sysfs may have no node in /dev; its plain path then serves as the key.
        std::string canonicalDevice = fs::canonical(devicePath, ec).string();
        if (ec)
            canonicalDevice = devicePath;
        // 0 stands for no number and leaves the tty out. If a link holds 5, a tty whose rule gives
        // 5 and which has no link of its own is therefore not listed.
        int number = 0;
        if (auto it = linkedNumber.find(canonicalDevice); it != linkedNumber.end())
            number = it->second;
        else if (int rule = FixedRuleComNumber(tty.Name); rule > 0 && !linkedNumbers.count(rule))
            number = rule;
        if (number == 0)
            continue;
        // Kept in the same canonical form that the second pass looks up, otherwise a linked tty
        // would appear twice.
        listed.insert(canonicalDevice);
        PortRecord record{PortName(number).Text(), devicePath, {}, std::nullopt};
        Describe(record, tty, root);
        ports.push_back(std::move(record));
    }

    // Linked devices that sysfs does not know (pseudo-terminals).
    for (const auto& link : links)
    {
        if (!link.IsPort)
            continue;
        std::error_code ec;
        std::string device = fs::canonical(link.Target, ec).string();
        if (ec)
            device = link.Target;
        // Only the link whose number was recorded for the device passes, so two links to one
        // pseudo-terminal give one port. A target that does not resolve is dropped here too, since
        // the map holds resolved paths.
        const auto owner = linkedNumber.find(device);
        if (listed.count(device) || owner == linkedNumber.end() || owner->second != link.Number)
            continue;
        listed.insert(device);
        ports.push_back({PortName(link.Number).Text(), device, device + " - (ROOT)", std::nullopt});
    }

    // Parse is dereferenced unchecked because the names were all made by PortName::Text() above.
    // Comparing numbers puts COM9 before COM10, which text order would not.
    std::stable_sort(ports.begin(), ports.end(),
                     [](const PortRecord& a, const PortRecord& b)
                     { return PortName::Parse(a.name)->Number() < PortName::Parse(b.name)->Number(); });
    return ports;
}

std::vector<PortRecord> ListPorts()
{
    return ListSysfsPorts(SysfsRoot(), ListComPortLinks());
}

} // namespace quarzel
