#include "platform/win32_port_lister.h"
#include "tools/port_identity.h"
#include "tools/usb_port_selector.h"

#include "i18n/exception.h"
#include "tests/support/memory_registry_reader.h"

#include <gtest/gtest.h>

namespace quarzel
{
namespace
{

constexpr const char* Map = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const char* Usb = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";

// A device key below Enum\USB that provides port.
void AddUsb(MemoryRegistryReader& reg, const std::string& below, const std::string& port)
{
    reg.SetString(std::string(Usb) + below + "\\Device Parameters", "PortName", port);
}

// The device tree as Windows keeps it: the instance name is the serial number only where the
// device has one; functions of a composite device sit below "&MI_nn" with made-up names.
void FillWindowsLike(MemoryRegistryReader& reg)
{
    const std::string usb = Usb;
    // Two adapters of one kind, told apart by their serial numbers.
    for (const auto& [serial, port] : {std::pair{"QZ0001", "COM4"}, std::pair{"QZ0002", "COM3"}})
    {
        reg.SetString(Map, std::string("\\Device\\VCP") + port, port);
        AddUsb(reg, std::string("VID_16C0&PID_05E1\\") + serial, port);
        const std::string key = usb + "VID_16C0&PID_05E1\\" + serial;
        reg.SetString(key, "FriendlyName", std::string("Quarzel Testadapter (") + port + ")");
        reg.SetString(key, "Mfg", "@oem7.inf,%maker%;Quarzel Labor");
        reg.SetString(key, "DeviceDesc", "@oem7.inf,%desc%;Quarzel Testadapter");
        reg.SetDword(key, "Capabilities", 0x84 | 0x40);
    }
    // A composite board: its serial port function takes the parent's serial number.
    reg.SetString(usb + "VID_5C11&PID_000A\\E66118604B1F2C27", "ParentIdPrefix", "6&1a2b3c4d&0");
    reg.SetDword(usb + "VID_5C11&PID_000A\\E66118604B1F2C27", "Capabilities", 0xC4);
    reg.SetString(Map, "\\Device\\USBSER000", "COM12");
    AddUsb(reg, "VID_5C11&PID_000A&MI_00\\6&1A2B3C4D&0&0000", "COM12");
    reg.SetString(usb + "VID_5C11&PID_000A&MI_00\\6&1A2B3C4D&0&0000", "FriendlyName",
                  "USB-Gerät mit seriellem Anschluss (COM12)");
    reg.SetDword(usb + "VID_5C11&PID_000A&MI_00\\6&1A2B3C4D&0&0000", "Capabilities", 0x84);
    // No serial number, no Capabilities value: the made-up name ("&") tells.
    reg.SetString(Map, "\\Device\\USBSER001", "COM9");
    AddUsb(reg, "VID_4A20&PID_0017\\5&2A8B3C4D&0&2", "COM9");
    reg.SetString(usb + "VID_4A20&PID_0017\\5&2A8B3C4D&0&2", "FriendlyName", "USB-SERIAL (COM9)");
    // A built-in port: no identity. A key below USB that is no device id is passed by.
    reg.SetString(Map, "\\Device\\Serial0", "COM1");
    reg.SetString("SYSTEM\\CurrentControlSet\\Enum\\ACPI\\PNP0501\\1", "FriendlyName",
                  "Kommunikationsanschluss (COM1)");
    reg.SetString("SYSTEM\\CurrentControlSet\\Enum\\ACPI\\PNP0501\\1\\Device Parameters", "PortName", "COM1");
    AddUsb(reg, "ROOT_HUB30\\4&1&0", "COM1");
    // Left out as the port list leaves it out.
    reg.SetString(Map, "\\Device\\Other", "LPT1");
}

using Identities = std::vector<std::pair<std::string, std::optional<UsbIdentity>>>;

// Name and USB identity of each port the registry lists.
Identities IdentitiesOf(RegistryReader& reg)
{
    Identities identities;
    for (const PortRecord& port : ListRegistryPorts(reg))
        identities.push_back({port.name, port.usb});
    return identities;
}

TEST(PortIdentities, UsbDevicesOfTheWindowsDeviceTree)
{
    MemoryRegistryReader reg;
    FillWindowsLike(reg);
    const Identities expected = {
        {"COM1", std::nullopt},
        {"COM3", UsbIdentity{0x16C0, 0x05E1, "QZ0002", "Quarzel Labor", "Quarzel Testadapter"}},
        {"COM4", UsbIdentity{0x16C0, 0x05E1, "QZ0001", "Quarzel Labor", "Quarzel Testadapter"}},
        {"COM9", UsbIdentity{0x4A20, 0x0017, "", "", "USB-SERIAL"}},
        {"COM12", UsbIdentity{0x5C11, 0x000A, "E66118604B1F2C27", "", "USB-Gerät mit seriellem Anschluss"}},
    };
    EXPECT_EQ(IdentitiesOf(reg), expected);
}

TEST(PortIdentities, NoSerialMapNoPorts)
{
    MemoryRegistryReader reg;
    AddUsb(reg, "VID_16C0&PID_05E1\\QZ0001", "COM4");
    EXPECT_TRUE(ListRegistryPorts(reg).empty());
}

TEST(PortIdentities, DescriptionNamesWhatIsKnown)
{
    EXPECT_EQ(IdentityDescription({0x16C0, 0x05E1, "QZ0001", "Quarzel Labor", "Testadapter"}),
              "USB-Gerät 16C0:05E1\nSeriennummer: QZ0001\nHersteller: Quarzel Labor\nProdukt: Testadapter");
    EXPECT_EQ(IdentityDescription({0x4A20, 0x0017, "", "", "USB-SERIAL"}),
              "USB-Gerät 4A20:0017\nProdukt: USB-SERIAL");
}

// A package names its device as "VID:PID" or "VID:PID:SERIAL" and takes the first port it finds.
TEST(UsbDeviceOfAPackage, TextAndFirstMatchingPort)
{
    const UsbIdentity adapter{0x16C0, 0x05E1, "QZ0002", "Quarzel Labor", "Quarzel Testadapter"};
    EXPECT_EQ(UsbDeviceText(adapter, false), "16C0:05E1");
    EXPECT_EQ(UsbDeviceText(adapter, true), "16C0:05E1:QZ0002");
    EXPECT_EQ(UsbDeviceText({0x4A20, 0x0017, "", "", "USB-SERIAL"}, true), "4A20:0017");

    MemoryRegistryReader reg;
    FillWindowsLike(reg);
    const std::vector<PortRecord> ports = ListRegistryPorts(reg);
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
        {"16C0:05E1", 3}, {"16C0:05E1:QZ0001", 4},     {"16c0:5e1:qz0002", 3},
        {"4A20:0017", 9}, {"16C0:05E2", std::nullopt}, {"16C0:05E1:QZ0003", std::nullopt}};
    for (const auto& [device, port] : cases)
        EXPECT_EQ(UsbPortSelector("usb:" + device).FirstMatch(ports), port) << device;
    // In the order given, not by number.
    std::vector<PortRecord> reversed(ports.rbegin(), ports.rend());
    EXPECT_EQ(UsbPortSelector("usb:16C0:05E1").FirstMatch(reversed), 4);
}

struct ResolveCase
{
    std::string Value;
    std::string Port;  // expected result, or empty when it throws
    std::string Error; // expected message
};

class UsbPortSelectorResolve : public ::testing::TestWithParam<ResolveCase>
{
};

TEST_P(UsbPortSelectorResolve, OnTheWindowsDeviceTree)
{
    const auto& c = GetParam();
    const auto ports = []
    {
        MemoryRegistryReader reg;
        FillWindowsLike(reg);
        return ListRegistryPorts(reg);
    };
    const auto resolve = [&] { return ResolvePortValue(c.Value, ports); };
    if (c.Error.empty())
    {
        EXPECT_EQ(resolve(), c.Port);
        return;
    }
    try
    {
        resolve();
        ADD_FAILURE() << "no exception for " << c.Value;
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(std::string(e.what()), c.Error);
    }
}

const std::string Format =
    "erwartet wird usb:VID:PID oder usb:VID:PID:SERIENNUMMER (VID und PID hexadezimal)";

INSTANTIATE_TEST_SUITE_P(
    Values, UsbPortSelectorResolve,
    ::testing::Values(
        ResolveCase{"usb:16c0:05e1:QZ0001", "COM4", ""}, ResolveCase{"USB:16C0:5E1:qz0002", "COM3", ""},
        ResolveCase{"usb:5c11:a", "COM12", ""}, ResolveCase{"usb:5C11:000A:e66118604b1f2c27", "COM12", ""},
        ResolveCase{"usb:4a20:0017", "COM9", ""},
        // Not a USB identity: the value goes on as it is.
        ResolveCase{"COM7", "COM7", ""}, ResolveCase{"/dev/ttyUSB0", "/dev/ttyUSB0", ""},
        ResolveCase{
            "usb:16c0:05e1", "",
            "Die USB-Kennung \"usb:16c0:05e1\" passt auf mehrere COM-Ports: COM3 (16C0:05E1, QZ0002), "
            "COM4 (16C0:05E1, QZ0001)"},
        ResolveCase{"usb:16c0:05e1:QZ0003", "",
                    "Kein COM-Port gehört zu einem USB-Gerät mit der Kennung \"usb:16c0:05e1:QZ0003\""},
        // The serial number of a device without one is not its made-up instance name.
        ResolveCase{
            "usb:4a20:0017:5&2A8B3C4D&0&2", "",
            "Kein COM-Port gehört zu einem USB-Gerät mit der Kennung \"usb:4a20:0017:5&2A8B3C4D&0&2\""},
        ResolveCase{"usb:16c0", "", "Ungültige USB-Kennung \"usb:16c0\": " + Format},
        ResolveCase{"usb:16c0:05e1:", "", "Ungültige USB-Kennung \"usb:16c0:05e1:\": " + Format},
        ResolveCase{"usb:116c0:05e1", "", "Ungültige USB-Kennung \"usb:116c0:05e1\": " + Format},
        ResolveCase{"usb::05e1", "", "Ungültige USB-Kennung \"usb::05e1\": " + Format},
        ResolveCase{"usb:16g0:05e1", "", "Ungültige USB-Kennung \"usb:16g0:05e1\": " + Format},
        ResolveCase{"usb:", "", "Ungültige USB-Kennung \"usb:\": " + Format}));

TEST(UsbPortSelector, SerialNumbersMayHoldColons)
{
    const UsbPortSelector selector("usb:16C0:0480:AB:CD");
    EXPECT_TRUE(selector.Matches({0x16C0, 0x0480, "ab:cd", "", ""}));
    EXPECT_FALSE(selector.Matches({0x16C0, 0x0480, "AB", "", ""}));
    EXPECT_FALSE(selector.Matches({0x16C0, 0x0481, "AB:CD", "", ""}));
}

} // namespace
} // namespace quarzel
