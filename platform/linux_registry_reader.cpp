#include "platform/linux_registry_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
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

constexpr const char* SerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const char* EnumKey = "SYSTEM\\CurrentControlSet\\Enum\\";
constexpr std::uint32_t UniqueIdCapability = 0x40;

// First line of a sysfs attribute; nullopt when it cannot be read.
std::optional<std::string> ReadAttribute(const fs::path& file)
{
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    std::string line;
    std::getline(in, line);
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32)
        line.pop_back();
    return line;
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Registry key names cannot hold "\".
std::string KeyName(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '_');
    return text;
}

struct TtyDevice
{
    std::string Name;    // ttyUSB0
    fs::path DevicePath; // canonical sysfs path of the tty's device
};

struct UsbInfo
{
    fs::path Device;    // the USB device directory (has idVendor)
    fs::path Interface; // the directory right below it on the way to the tty
};

std::optional<UsbInfo> FindUsbDevice(const fs::path& devicePath, const fs::path& sysfsRoot)
{
    fs::path child;
    for (fs::path dir = devicePath; !dir.empty() && dir != sysfsRoot && dir != dir.root_path();
         dir = dir.parent_path())
    {
        std::error_code ec;
        if (fs::exists(dir / "idVendor", ec) && fs::exists(dir / "idProduct", ec))
            return UsbInfo{dir, child};
        child = dir;
    }
    return std::nullopt;
}

std::vector<TtyDevice> ListTtyDevices(const fs::path& sysfsRoot)
{
    std::vector<TtyDevice> devices;
    std::error_code ec;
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
    std::sort(devices.begin(), devices.end(),
              [](const TtyDevice& a, const TtyDevice& b) { return a.Name < b.Name; });
    return devices;
}

class ViewBuilder
{
  public:
    ViewBuilder(MemoryRegistryReader& view, const fs::path& sysfsRoot) : m_view(view), m_sysfsRoot(sysfsRoot)
    {
    }

    void AddPort(const std::string& valueName, int number, const std::string& deviceKey,
                 const std::string& friendlyName)
    {
        const std::string portName = "COM" + std::to_string(number);
        m_view.SetString(SerialCommKey, valueName, portName);
        const std::string key = std::string(EnumKey) + deviceKey;
        m_view.SetString(key, "FriendlyName", friendlyName);
        m_view.SetString(key + "\\Device Parameters", "PortName", portName);
    }

    // The key below the enumeration root for a tty with a sysfs device.
    std::string DeviceKey(const TtyDevice& tty)
    {
        if (auto usb = FindUsbDevice(tty.DevicePath, m_sysfsRoot))
        {
            const std::string vidPid =
                "VID_" + Upper(ReadAttribute(usb->Device / "idVendor").value_or("0000")) + "&PID_" +
                Upper(ReadAttribute(usb->Device / "idProduct").value_or("0000"));
            std::string instance = ReadAttribute(usb->Device / "serial").value_or("");
            if (instance.empty())
                instance = usb->Device.filename().string();
            std::string key = "USB\\" + KeyName(vidPid) + "\\" + KeyName(instance);
            if (m_used.count(Upper(key)))
            {
                // A second port of the same device: Windows names such interfaces "&MI_nn".
                std::string mi = ReadAttribute(usb->Interface / "bInterfaceNumber").value_or(tty.Name);
                key = "USB\\" + KeyName(vidPid + "&MI_" + Upper(mi)) + "\\" + KeyName(instance);
            }
            if (m_used.count(Upper(key)))
                key += "&" + tty.Name;
            m_used.insert(Upper(key));
            return key;
        }
        std::error_code ec;
        const fs::path subsystem = fs::canonical(tty.DevicePath / "subsystem", ec);
        const std::string bus = ec ? std::string("SERIAL") : Upper(subsystem.filename().string());
        std::string key = KeyName(bus) + "\\" + KeyName(tty.DevicePath.filename().string()) + "\\" + tty.Name;
        m_used.insert(Upper(key));
        return key;
    }

    // What Windows keeps on a USB device's key: maker, description, and whether the instance
    // name is the device's own serial number (CM_DEVCAP_UNIQUEID in "Capabilities").
    void AddUsbValues(const std::string& deviceKey, const TtyDevice& tty)
    {
        const auto usb = FindUsbDevice(tty.DevicePath, m_sysfsRoot);
        if (!usb)
            return;
        const std::string key = std::string(EnumKey) + deviceKey;
        if (auto maker = ReadAttribute(usb->Device / "manufacturer"); maker && !maker->empty())
            m_view.SetString(key, "Mfg", *maker);
        // Present even when empty: the friendly name is a device path then, not a product.
        m_view.SetString(key, "DeviceDesc", ReadAttribute(usb->Device / "product").value_or(""));
        // A third port of one device carries a suffix after its serial number: not unique then.
        const std::string serial = ReadAttribute(usb->Device / "serial").value_or("");
        const std::string instance = deviceKey.substr(deviceKey.rfind('\\') + 1);
        const bool unique = !serial.empty() && instance == KeyName(serial);
        m_view.SetDword(key, "Capabilities", unique ? UniqueIdCapability : 0);
    }

    std::string FriendlyName(const TtyDevice& tty)
    {
        if (auto usb = FindUsbDevice(tty.DevicePath, m_sysfsRoot))
            if (auto product = ReadAttribute(usb->Device / "product"); product && !product->empty())
                return *product;
        return "/dev/" + tty.Name;
    }

  private:
    MemoryRegistryReader& m_view;
    fs::path m_sysfsRoot;
    std::set<std::string> m_used;
};

} // namespace

LinuxRegistryReader::LinuxRegistryReader(const std::string& sysfsRoot, const std::vector<ComPortLink>& links)
{
    const fs::path root(sysfsRoot);
    const auto ttys = ListTtyDevices(root);

    // A link names its device and overrides the fixed rule for the number it holds.
    std::map<std::string, int> linkedNumber; // canonical device -> lowest linked number
    std::set<int> linkedNumbers;
    for (const auto& link : links)
    {
        if (!link.IsPort)
            continue;
        linkedNumbers.insert(link.Number);
        std::error_code ec;
        const std::string device = fs::canonical(link.Target, ec).string();
        if (!ec && !linkedNumber.count(device))
            linkedNumber[device] = link.Number;
    }

    m_view.AddKey(SerialCommKey);
    m_view.AddKey(EnumKey);
    ViewBuilder builder(m_view, root);
    std::set<std::string> listed;
    for (const auto& tty : ttys)
    {
        const std::string devicePath = "/dev/" + tty.Name;
        std::error_code ec;
        std::string canonicalDevice = fs::canonical(devicePath, ec).string();
        if (ec)
            canonicalDevice = devicePath;
        int number = 0;
        if (auto it = linkedNumber.find(canonicalDevice); it != linkedNumber.end())
            number = it->second;
        else if (int rule = FixedRuleComNumber(tty.Name); rule > 0 && !linkedNumbers.count(rule))
            number = rule;
        if (number == 0)
            continue;
        listed.insert(canonicalDevice);
        const std::string deviceKey = builder.DeviceKey(tty);
        builder.AddPort(devicePath, number, deviceKey, builder.FriendlyName(tty));
        builder.AddUsbValues(deviceKey, tty);
    }

    // Linked devices that sysfs does not know (pseudo-terminals): software ports, as Windows keeps them.
    for (const auto& link : links)
    {
        if (!link.IsPort)
            continue;
        std::error_code ec;
        std::string device = fs::canonical(link.Target, ec).string();
        if (ec)
            device = link.Target;
        if (listed.count(device) || linkedNumber[device] != link.Number)
            continue;
        listed.insert(device);
        char instance[8];
        std::snprintf(instance, sizeof instance, "%04d", link.Number);
        builder.AddPort(device, link.Number, std::string("ROOT\\PORTS\\") + instance, device);
    }
}

std::unique_ptr<RegistryKey> LinuxRegistryReader::OpenKeyReadOnly(const std::string& path)
{
    return m_view.OpenKeyReadOnly(path);
}

} // namespace quarzel
