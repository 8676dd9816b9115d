/*
 * Finds the latency timer by walking the device enumeration through enumerator, device and
 * instance until a Device Parameters key names the wanted port and holds a timer. Each level is
 * opened relative to the handle of the level above, and Key closes it when the loop moves on. Keys
 * that cannot be opened are skipped.
 */
#include "platform/win32_adapter_latency.h"

#include "platform/win32_text.h"
#include "platform/win32_windows.h"

#include <cwctype>
#include <vector>

namespace quarzel
{
namespace
{

// An open key, closed when it goes.
class Key
{
  public:
    Key(HKEY parent, const std::wstring& path)
    {
        if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &m_key) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~Key()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    explicit operator bool() const { return m_key != nullptr; }
    HKEY Handle() const { return m_key; }

    std::vector<std::wstring> Subkeys() const
    {
        std::vector<std::wstring> names;
        for (DWORD index = 0;; ++index)
        {
            // A registry key name has at most 255 characters, so 256 leaves room for the NUL. The
            // call overwrites length, which is why it is set anew for each index.
            wchar_t name[256];
            DWORD length = 256;
            if (RegEnumKeyExW(m_key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            names.emplace_back(name, length);
        }
        return names;
    }

    std::wstring String(const wchar_t* name) const
    {
        wchar_t value[64] = {};
        // One character is held back, so the zero-filled array stays terminated even when the data
        // was stored without a NUL. Longer data makes the query fail and reads as empty.
        DWORD size = sizeof value - sizeof(wchar_t);
        DWORD type = 0;
        if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            return {};
        // The size counts the stored NUL: "COM5" comes back as 10 bytes, 5 characters. Going
        // through c_str() ends the text at the first NUL, so that it compares equal to the port
        // name.
        return std::wstring(value, size / sizeof(wchar_t)).c_str();
    }

    int Dword(const wchar_t* name) const
    {
        DWORD value = 0;
        DWORD size = sizeof value;
        DWORD type = 0;
        if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD)
            return -1;
        // Capped before the cast: a very large DWORD would turn negative and look like the -1 of a
        // missing value.
        return value > 255 ? 255 : static_cast<int>(value);
    }

  private:
    HKEY m_key = nullptr;
};

bool SameName(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(a[i]) != std::towupper(b[i]))
            return false;
    return true;
}

} // namespace

int Win32AdapterLatency::ConfiguredMs(const std::string& portName)
{
    return ConfiguredMs(portName, HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum");
}

int Win32AdapterLatency::ConfiguredMs(const std::string& portName, HKEY root, const std::string& enumPath)
{
    const std::wstring port = Utf8ToWide(portName);
    const Key enumeration(root, Utf8ToWide(enumPath));
    if (!enumeration)
        return -1;
    for (const std::wstring& enumerator : enumeration.Subkeys())
    {
        const Key bus(enumeration.Handle(), enumerator);
        for (const std::wstring& device : bus ? bus.Subkeys() : std::vector<std::wstring>{})
        {
            const Key kind(bus.Handle(), device);
            for (const std::wstring& instance : kind ? kind.Subkeys() : std::vector<std::wstring>{})
            {
                const Key parameters(kind.Handle(), instance + L"\\Device Parameters");
                if (parameters && SameName(parameters.String(L"PortName"), port))
                {
                    const int latency = parameters.Dword(L"LatencyTimer");
                    // An instance that names the port but holds no timer does not end the search;
                    // another one may carry the same port name.
                    if (latency >= 0)
                        return latency;
                }
            }
        }
    }
    return -1;
}

} // namespace quarzel
