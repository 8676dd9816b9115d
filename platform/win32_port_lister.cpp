/*
 * Lists ports by reading the serial-port map, searching the enumeration tree for each port's
 * friendly name, and joining in USB identities gathered below Enum\USB. ListRegistryPorts drives
 * this and runs the USB scan once, when the first valid port name turns up, so a map without ports
 * costs no scan. UsbScan needs two passes, because a function of a composite device may be
 * enumerated before the parent whose serial number it takes. All access goes through
 * RegistryReader, and a key that does not open counts as absent.
 */
#include "platform/win32_port_lister.h"

#include "platform/trim_control_chars.h"

#include "i18n/exception.h"
#include "platform/port_name.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace quarzel
{
namespace
{

constexpr const char* SerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
// The length constant below must change together with this text: 1 + 6 + 1 + 17 + 1 + 4 + 1 = 31
// characters.
constexpr const char* EnumRoot = "\\SYSTEM\\CurrentControlSet\\Enum\\";
// Characters of EnumRoot; the path below the root starts right after them.
constexpr std::size_t EnumRootLength = 31;
constexpr const char* UsbEnumKey = "\\SYSTEM\\CurrentControlSet\\Enum\\USB\\";
// CM_DEVCAP_UNIQUEID: the instance name is the device's own serial number.
constexpr std::uint32_t UniqueIdCapability = 0x40;

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Four hex digits after prefix at text[at]; advances at.
std::optional<std::uint16_t> HexField(const std::string& text, std::size_t& at, const char* prefix)
{
    const std::string p(prefix);
    // substr shortens at the end of the text, so a name that is too short fails the comparison. It
    // would throw only for a start beyond the end, and at is either 0 or the end of a field that
    // was already checked.
    if (Upper(text.substr(at, p.size())) != p || at + p.size() + 4 > text.size())
        return std::nullopt;
    std::uint16_t value = 0;
    for (std::size_t i = at + p.size(); i < at + p.size() + 4; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (!std::isxdigit(c))
            return std::nullopt;
        const int digit = c <= '9' ? c - '0' : c - 'A' + 10;
        // Four digits fill the 16 bits exactly, so the cast cuts nothing off: "05E1" goes 0, 5,
        // 94, 1505.
        value = static_cast<std::uint16_t>(value * 16 + digit);
    }
    // Moved only on success, so a failed field leaves the caller's position as it was.
    at += p.size() + 4;
    return value;
}

struct HardwareId
{
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    bool Interface = false; // "&MI_nn": one function of a composite device
};

// "VID_16C0&PID_05E1" with an optional tail ("&MI_00", "&REV_0100").
std::optional<HardwareId> ParseHardwareId(const std::string& name)
{
    std::size_t at = 0;
    const auto vid = HexField(name, at, "VID_");
    const auto pid = vid ? HexField(name, at, "&PID_") : std::nullopt;
    // "VID_16C0&PID_05E1" leaves at on 17, the end of the name. Anything that follows must start
    // with "&", so a fifth digit rejects the name instead of being ignored.
    if (!pid || (at < name.size() && name[at] != '&'))
        return std::nullopt;
    return HardwareId{*vid, *pid, Upper(name.substr(at)).find("&MI_") != std::string::npos};
}

// Setup texts may be kept as "@file.inf,%name%;Text": the display text is after the last ";".
std::string DisplayText(const std::string& value)
{
    const std::string text = TrimControlChars(value);
    // Text with "@" but no ";" is returned whole, and a ";" in text without the "@" is left alone.
    if (!text.empty() && text.front() == '@')
        if (const auto semicolon = text.rfind(';'); semicolon != std::string::npos)
            return text.substr(semicolon + 1);
    return text;
}

// The friendly name ends with " (COMn)" on Windows; the product is the part before.
std::string WithoutPortSuffix(const std::string& friendly, const std::string& portName)
{
    const std::string suffix = " (" + portName + ")";
    // The strict comparison keeps a friendly name that consists of the suffix alone, so the
    // product does not become empty.
    if (friendly.size() > suffix.size() &&
        friendly.compare(friendly.size() - suffix.size(), suffix.size(), suffix) == 0)
        return friendly.substr(0, friendly.size() - suffix.size());
    return friendly;
}

std::string ReadText(const RegistryKey& key, const std::string& name)
{
    try
    {
        return key.ReadString(name);
    }
    catch (const Exception&)
    {
        return {}; // a value of another type tells nothing here
    }
}

bool HasValue(const RegistryKey& key, const std::string& name)
{
    const auto names = key.ValueNames();
    // Registry value names ignore case, so both sides are compared in upper case.
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return Upper(n) == Upper(name); });
}

struct Instance
{
    std::string Name;
    std::string KeyPath; // ends with "\"
    bool Unique = false;
};

bool IsUnique(const RegistryKey& key, const std::string& instanceName)
{
    // When the value exists it decides alone: 0x84 has bit 0x40 clear, so the name is not taken
    // for a serial number even if it holds no "&".
    if (const auto capabilities = key.ReadDword("Capabilities"))
        return (*capabilities & UniqueIdCapability) != 0;
    // Names the system makes up hold "&" ("5&2A8B3C4D&0&2"); a serial number from the device does not.
    return instanceName.find('&') == std::string::npos;
}

// Collects the USB identities for one listing. It keeps a reference to the registry, which must
// outlive it, and Run fills the parent table that ParentSerial reads.
class UsbScan
{
  public:
    explicit UsbScan(RegistryReader& registry) : m_registry(registry) {}

    // Port name -> identity of every USB device that provides a port.
    std::map<std::string, UsbIdentity> Run()
    {
        std::map<std::string, UsbIdentity> ports;
        std::vector<std::pair<HardwareId, Instance>> devices;
        for (const auto& hardware : Subkeys(UsbEnumKey))
        {
            const auto id = ParseHardwareId(hardware);
            if (!id)
                continue;
            const std::string hardwarePath = std::string(UsbEnumKey) + hardware + "\\";
            for (const auto& name : Subkeys(hardwarePath))
            {
                const std::string path = hardwarePath + name + "\\";
                auto key = m_registry.OpenKeyReadOnly(path);
                if (!key)
                    continue;
                Instance instance{name, path, IsUnique(*key, name)};
                // Where a composite device's functions find their parent's serial number.
                if (!id->Interface && instance.Unique)
                    if (const std::string prefix = ReadText(*key, "ParentIdPrefix"); !prefix.empty())
                        m_parents[Upper(prefix)] = name;
                // Kept without looking for a port yet: the parent table must be complete before
                // the next loop asks it for serial numbers.
                devices.push_back({*id, instance});
            }
        }
        for (const auto& [id, instance] : devices)
        {
            auto parameters = m_registry.OpenKeyReadOnly(instance.KeyPath + "Device Parameters");
            const std::string portName = parameters ? TrimControlChars(ReadText(*parameters, "PortName")) : "";
            // Devices without a port, such as a composite parent, drop out here. When several
            // instances name the same port, the first one enumerated keeps it.
            if (portName.empty() || ports.count(portName))
                continue;
            auto key = m_registry.OpenKeyReadOnly(instance.KeyPath);
            if (!key)
                continue;
            UsbIdentity usb;
            usb.VendorId = id.VendorId;
            usb.ProductId = id.ProductId;
            // The device's own serial number comes first, then the parent's for an interface.
            // Otherwise the field stays empty, so a name made up by the system is not passed off
            // as a serial number.
            usb.Serial = instance.Unique ? instance.Name : (id.Interface ? ParentSerial(instance.Name) : "");
            usb.Manufacturer = DisplayText(ReadText(*key, "Mfg"));
            usb.Product = DisplayText(ReadText(*key, "DeviceDesc"));
            // Tests whether the value exists, not whether its text is empty: a DeviceDesc that is
            // present but blank leaves the product empty.
            if (!HasValue(*key, "DeviceDesc"))
                usb.Product = WithoutPortSuffix(TrimControlChars(ReadText(*key, "FriendlyName")), portName);
            ports[portName] = usb;
        }
        return ports;
    }

  private:
    std::vector<std::string> Subkeys(const std::string& path)
    {
        auto key = m_registry.OpenKeyReadOnly(path);
        return key ? key->SubkeyNames() : std::vector<std::string>{};
    }

    // "6&1A2B3C&0&0000" belongs to the parent whose ParentIdPrefix is "6&1A2B3C&0".
    std::string ParentSerial(const std::string& instanceName) const
    {
        // Cutting at the last "&" drops only the function's own part. A name without "&", or a
        // prefix not in the table, gives an empty serial number.
        const auto last = instanceName.rfind('&');
        if (last == std::string::npos)
            return {};
        const auto it = m_parents.find(Upper(instanceName.substr(0, last)));
        return it == m_parents.end() ? std::string() : it->second;
    }

    RegistryReader& m_registry;
    std::map<std::string, std::string> m_parents; // upper-case ParentIdPrefix -> serial number
};

} // namespace

std::string FindFriendlyName(RegistryReader& registry, const std::string& keyPath,
                             const std::string& portName)
{
    std::vector<std::string> subkeys;
    if (auto key = registry.OpenKeyReadOnly(keyPath))
    {
        // The names are copied and the key closed before the search goes deeper, so the recursion
        // does not hold this key open at each level.
        subkeys = key->SubkeyNames();
        key->Close();
    }
    for (const auto& name : subkeys)
    {
        const std::string sub = keyPath + name + "\\";
        if (auto parameters = registry.OpenKeyReadOnly(sub + "Device Parameters"))
        {
            const std::string providedPort = parameters->ReadString("PortName");
            parameters->Close();
            // A key with Device Parameters is treated as a device: when it provides another port,
            // the search moves on to the next key without looking below it.
            if (providedPort != portName)
                continue;
            std::string result;
            if (auto device = registry.OpenKeyReadOnly(sub))
                result = device->ReadString("FriendlyName");
            // keyPath is expected to lie below EnumRoot. For
            // "\SYSTEM\CurrentControlSet\Enum\USB\VID_16C0&PID_05E1\7\" this leaves
            // "USB\VID_16C0&PID_05E1\7", and the part before the first backslash, "USB", is the
            // enumerator. A key directly below the root has no backslash left and so no
            // enumerator.
            std::string below = sub.size() > EnumRootLength ? sub.substr(EnumRootLength) : std::string();
            if (!below.empty() && below.back() == '\\')
                below.pop_back();
            const auto slash = below.find('\\');
            const std::string enumerator =
                slash == std::string::npos ? std::string() : below.substr(0, slash);
            // A device without a friendly name still gives " - (USB)". That is not empty, so the
            // calling levels take it as found and stop searching.
            if (!enumerator.empty())
                result += " - (" + enumerator + ")";
            return result;
        }
        auto device = registry.OpenKeyReadOnly(sub);
        if (device && device->HasSubkeys())
        {
            device->Close();
            std::string result = FindFriendlyName(registry, sub, portName);
            if (!result.empty())
                return result;
        }
    }
    return {};
}

std::vector<PortRecord> ListRegistryPorts(RegistryReader& registry)
{
    auto map = registry.OpenKeyReadOnly(SerialCommKey);
    if (!map)
        return {};
    std::vector<std::string> values;
    for (const auto& valueName : map->ValueNames())
        values.push_back(TrimControlChars(map->ReadString(valueName)));
    map->Close();

    std::vector<std::pair<int, PortRecord>> found;
    std::map<std::string, UsbIdentity> usb;
    bool scanned = false;
    for (const auto& value : values)
    {
        const auto name = PortName::FromMapValue(value);
        if (!name)
            continue;
        if (!scanned)
        {
            usb = UsbScan(registry).Run();
            scanned = true;
        }
        // The search gets the map's data and not the normalized name, because it compares PortName
        // exactly. The "\\.\" prefix is what lets Windows open ports above COM9.
        PortRecord record{name->Text(), "\\\\.\\" + name->Text(), FindFriendlyName(registry, EnumRoot, value),
                          std::nullopt};
        if (const auto it = usb.find(value); it != usb.end())
            record.usb = it->second;
        found.push_back({name->Number(), std::move(record)});
    }
    // Sorts by number, so COM9 precedes COM10; entries with equal numbers keep the order of the
    // map.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<PortRecord> ports;
    for (auto& [number, record] : found)
        ports.push_back(std::move(record));
    return ports;
}

} // namespace quarzel
