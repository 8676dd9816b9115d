/*
 * Reads HKEY_LOCAL_MACHINE through the RegistryReader interface, passing names to the system as
 * wide text and returning results as UTF-8. OpenKeyReadOnly hands out a Win32RegistryKey that owns
 * its handle; a caller may close it early, after which reads give empty results instead of using
 * the handle. A missing value also reads as empty, while ReadString throws for a value that is not
 * text. ListPorts runs the registry lister over such a reader.
 */
#include "platform/win32_registry_reader.h"

#include "i18n/exception.h"
#include "i18n/format.h"
#include "i18n/messages.h"
#include "platform/port_catalogue.h"
#include "platform/win32_port_lister.h"

#include "platform/win32_windows.h"

#include "platform/win32_text.h"

#include <string>
#include <vector>

namespace quarzel
{
namespace
{

class Win32RegistryKey final : public RegistryKey
{
  public:
    explicit Win32RegistryKey(HKEY key) : m_key(key) {}
    ~Win32RegistryKey() override { Close(); }
    // The key is the only owner of its handle; a copy would close the same handle a second time.
    Win32RegistryKey(const Win32RegistryKey&) = delete;
    Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;

    void Close() override
    {
        if (m_key)
        {
            RegCloseKey(m_key);
            // Clearing the handle makes a second Close do nothing, which the destructor relies on
            // after an early Close.
            m_key = nullptr;
        }
    }

    std::optional<int> ValueCount() const override
    {
        DWORD values = 0;
        // A closed key or a failed query gives nullopt, which keeps it apart from a key that has 0
        // values.
        if (!m_key || RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                       nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return std::nullopt;
        return static_cast<int>(values);
    }

    std::vector<std::string> ValueNames() const override
    {
        return EnumNames(
            [](HKEY key, DWORD index, wchar_t* name, DWORD* length)
            { return RegEnumValueW(key, index, name, length, nullptr, nullptr, nullptr, nullptr); });
    }

    std::vector<std::string> SubkeyNames() const override
    {
        return EnumNames(
            [](HKEY key, DWORD index, wchar_t* name, DWORD* length)
            { return RegEnumKeyExW(key, index, name, length, nullptr, nullptr, nullptr, nullptr); });
    }

    bool HasSubkeys() const override
    {
        DWORD subkeys = 0;
        return m_key &&
               RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
               subkeys > 0;
    }

    std::string ReadString(const std::string& name) const override
    {
        if (!m_key)
            return {};
        const std::wstring wideName = Utf8ToWide(name);
        DWORD type = 0;
        DWORD size = 0;
        // Without a buffer the call reports only type and size, so a value of another type is
        // refused before its data is read.
        LSTATUS status = RegQueryValueExW(m_key, wideName.c_str(), nullptr, &type, nullptr, &size);
        if (status != ERROR_SUCCESS)
            return {};
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            throw Exception(Format(msg::rserrregistrytype, {name}));
        std::wstring data;
        // The value may grow between the two calls; ask again with the size the system reports.
        do
        {
            // The extra character rounds up an odd byte count and leaves some room to grow: for
            // "COM5", stored as 10 bytes, the buffer gets 6 characters, 12 bytes.
            data.assign(size / sizeof(wchar_t) + 1, L'\0');
            size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
            status = RegQueryValueExW(m_key, wideName.c_str(), nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &size);
        } while (status == ERROR_MORE_DATA);
        if (status != ERROR_SUCCESS)
            return {};
        // Checked again because the value may have been replaced by one of another type since the
        // first call.
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            throw Exception(Format(msg::rserrregistrytype, {name}));
        // size now holds the bytes actually read, so this drops the spare characters of the
        // buffer.
        data.resize(size / sizeof(wchar_t));
        // Text ends at its terminating NUL; without this the NUL would end up in list entries.
        const std::size_t end = data.find(L'\0');
        if (end != std::wstring::npos)
            data.resize(end);
        return WideToUtf8(data.data(), data.size());
    }

    std::optional<std::uint32_t> ReadDword(const std::string& name) const override
    {
        if (!m_key)
            return std::nullopt;
        DWORD type = 0;
        DWORD data = 0;
        DWORD size = sizeof data;
        // The type and the size must both fit; a value of another type reads as missing here,
        // where ReadString would throw.
        if (RegQueryValueExW(m_key, Utf8ToWide(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data),
                             &size) != ERROR_SUCCESS ||
            type != REG_DWORD || size != sizeof data)
            return std::nullopt;
        return static_cast<std::uint32_t>(data);
    }

  private:
    // Names of the values or subkeys, by index until the enumeration ends. The name buffer starts
    // large enough for any name and grows when one was added or renamed meanwhile.
    template <typename Enumerate> std::vector<std::string> EnumNames(Enumerate enumerate) const
    {
        std::vector<std::string> names;
        if (!m_key)
            return names;
        std::vector<wchar_t> buffer(256);
        for (DWORD index = 0;;)
        {
            // Goes in as the capacity and comes back as the length of the name without its NUL, so
            // it must be set again on each round.
            DWORD length = static_cast<DWORD>(buffer.size());
            const LSTATUS status = enumerate(m_key, index, buffer.data(), &length);
            if (status == ERROR_MORE_DATA)
            {
                // The index stays the same, so the entry that did not fit is asked for again and
                // not skipped.
                buffer.resize(buffer.size() * 2);
                continue;
            }
            // The normal end of the entries and a real error both stop here, and the names read so
            // far are returned.
            if (status != ERROR_SUCCESS)
                break;
            names.push_back(WideToUtf8(buffer.data(), length));
            ++index;
        }
        return names;
    }

    HKEY m_key;
};

} // namespace

// RegOpenKeyExW takes a path relative to the root key, without a leading backslash, while the
// lister passes paths with one at either end. One is removed from each side:
// "\SYSTEM\CurrentControlSet\Enum\USB\" becomes "SYSTEM\CurrentControlSet\Enum\USB".
std::string Win32RegistryReader::SubKeyPath(const std::string& path)
{
    std::string result = path;
    if (!result.empty() && result.front() == '\\')
        result.erase(0, 1);
    if (!result.empty() && result.back() == '\\')
        result.pop_back();
    return result;
}

std::unique_ptr<RegistryKey> Win32RegistryReader::OpenKeyReadOnly(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Utf8ToWide(SubKeyPath(path)).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return nullptr;
    // From here on the returned object closes the handle.
    return std::make_unique<Win32RegistryKey>(key);
}

// The sysfs lister defines the same function, so a build can contain only one of the two.
std::vector<PortRecord> ListPorts()
{
    Win32RegistryReader registry;
    return ListRegistryPorts(registry);
}

} // namespace quarzel
