// The configured latency timer of a USB serial adapter, from device enumeration keys that the test
// writes below HKEY_CURRENT_USER (the shape of HKLM\SYSTEM\CurrentControlSet\Enum) and removes again.
#include "platform/win32_adapter_latency.h"
#include "platform/win32_windows.h"

#include <gtest/gtest.h>

#include <string>

namespace quarzel
{
namespace
{

const char* const Root = "Software\\QuarzelTestLatency";
// Built from Root, which is a compile-time constant and so already set when this string is
// constructed at program start.
const std::string Enum = std::string(Root) + "\\Enum";

class Win32AdapterLatencyTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Clears what a run that ended before TearDown may have left. The result is ignored, since
        // the key is normally absent.
        RegDeleteTreeA(HKEY_CURRENT_USER, Root);
        Parameters("USB\\VID_16C0&PID_05E1\\QZ0001", "COM5", 16);
        Parameters("USB\\VID_16C0&PID_05E1\\QZ0002", "COM6", 2);
        Parameters("ACPI\\PNP0501\\0", "COM1", -1); // a built-in port: no timer
        // Another bus, a port name in lower case and a timer above 255: the lookup of COM9 has to
        // cope with all three.
        Parameters("XBUS\\VID_16C0+PID_05E2+QZ0003A\\0000", "com9", 300);
        // A timer stored as text is not the driver's value.
        HKEY key = Create("USB\\VID_16C0&PID_05E1\\QZ0004\\Device Parameters");
        SetString(key, "PortName", "COM4");
        SetString(key, "LatencyTimer", "16");
        RegCloseKey(key);
    }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, Root); }

    // One call lays out the whole path, because RegCreateKeyExA also creates the missing keys
    // above the last one. The caller closes the handle.
    static HKEY Create(const std::string& path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (Enum + "\\" + path).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS)
            << path;
        return key;
    }
    // The size counts the terminating null, as REG_SZ data requires: "COM5" is stored as 5 bytes.
    static void SetString(HKEY key, const char* name, const std::string& value)
    {
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    }
    // A negative latency leaves LatencyTimer out altogether, which differs from storing 0.
    static void Parameters(const std::string& device, const std::string& port, int latency)
    {
        HKEY key = Create(device + "\\Device Parameters");
        SetString(key, "PortName", port);
        if (latency >= 0)
        {
            const DWORD value = static_cast<DWORD>(latency);
            RegSetValueExA(key, "LatencyTimer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value);
        }
        RegCloseKey(key);
    }
};

TEST_F(Win32AdapterLatencyTest, FindsTheTimerOfThePortsAdapter)
{
    struct Case
    {
        const char* port;
        int latency;
    };
    // Port names match without regard to case, in the question ("com5") and in the registry
    // ("com9"); the stored 300 comes back as 255. The -1 rows differ in cause: COM1 has no timer,
    // COM4 has it as text, COM7 has no key, and "COM" is merely the beginning of stored names.
    const Case cases[] = {
        {"COM5", 16}, {"com5", 16}, {"COM6", 2},  {"COM9", 255}, // above the driver's range: its highest
        {"COM1", -1}, {"COM4", -1}, {"COM7", -1}, {"COM", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Win32AdapterLatency::ConfiguredMs(c.port, HKEY_CURRENT_USER, Enum), c.latency) << c.port;
    // An enumeration key that does not exist gives -1 as well, not an exception.
    EXPECT_EQ(Win32AdapterLatency::ConfiguredMs("COM5", HKEY_CURRENT_USER, std::string(Root) + "\\Missing"),
              -1);
}

} // namespace
} // namespace quarzel
