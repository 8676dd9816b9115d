#include "tools/port_lists.h"

#include "i18n/format.h"
#include "tools/text_conversions.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace quarzel
{

namespace
{

constexpr const char* SerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const char* EnumRoot = "\\SYSTEM\\CurrentControlSet\\Enum\\";
// Characters of EnumRoot; the path below the root starts right after them.
constexpr std::size_t EnumRootLength = 31;

bool IsRegexSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// The first match of "COM\s*?(0*[1-9][0-9]*)", group 1 converted; a group beyond the 32-bit range
// does not convert.
std::int32_t ParsePortNumber(const std::string& portName)
{
    for (std::size_t i = 0; i + 3 <= portName.size(); ++i)
    {
        if (portName.compare(i, 3, "COM") != 0)
            continue;
        std::size_t j = i + 3;
        while (j < portName.size() && IsRegexSpace(portName[j]))
            ++j;
        std::size_t k = j;
        while (k < portName.size() && portName[k] == '0')
            ++k;
        if (k >= portName.size() || portName[k] < '1' || portName[k] > '9')
            continue;
        std::int64_t value = 0;
        for (; k < portName.size() && IsDigit(portName[k]); ++k)
        {
            value = value * 10 + (portName[k] - '0');
            if (value > std::numeric_limits<std::int32_t>::max())
                return -1;
        }
        return static_cast<std::int32_t>(value);
    }
    return -1;
}

std::int32_t GetComPortCount(RegistryReader& registry)
{
    auto key = registry.OpenKeyReadOnly(SerialCommKey);
    if (!key)
        return -1;
    const auto count = key->ValueCount();
    key->Close();
    return count ? *count : 0;
}

std::string FindFriendlyName(RegistryReader& registry, const std::string& keyPath,
                             const std::string& portName)
{
    std::vector<std::string> subkeys;
    if (auto key = registry.OpenKeyReadOnly(keyPath))
    {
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
            if (providedPort != portName)
                continue;
            std::string result;
            if (auto device = registry.OpenKeyReadOnly(sub))
                result = device->ReadString("FriendlyName");
            std::string below = sub.size() > EnumRootLength ? sub.substr(EnumRootLength) : std::string();
            if (!below.empty() && below.back() == '\\')
                below.pop_back();
            const auto slash = below.find('\\');
            const std::string enumerator =
                slash == std::string::npos ? std::string() : below.substr(0, slash);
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

int ComparePortNumbers(const EntryList& list, std::size_t index1, std::size_t index2)
{
    const std::int32_t a = list.at(index1).Value;
    const std::int32_t b = list.at(index2).Value;
    return a < b ? -1 : (a > b ? 1 : 0);
}

void ListComPorts(RegistryReader& registry, EntryList& items)
{
    items.clear();
    auto key = registry.OpenKeyReadOnly(SerialCommKey);
    if (!key)
        return;
    EntryList working;
    for (const auto& valueName : key->ValueNames())
    {
        const std::string portName = TrimControlChars(key->ReadString(valueName));
        const std::string friendly = FindFriendlyName(registry, EnumRoot, portName);
        const std::int32_t number = ParsePortNumber(portName);
        if (number < 0)
            continue;
        if (friendly.empty())
            working.push_back({Format("COM %d", {number}), number});
        else
            working.push_back({Format("COM %d: %s", {number, friendly}), number});
    }
    std::vector<std::size_t> order(working.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return ComparePortNumbers(working, a, b) < 0; });
    for (std::size_t index : order)
        items.push_back(working[index]);
    key->Close();
}

void ListBaudRates(EntryList& items)
{
    EntryList working;
    for (std::int32_t rate : BaudRates)
        working.push_back({std::to_string(rate), rate});
    items = std::move(working);
}

} // namespace quarzel
