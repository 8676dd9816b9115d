/*
 * Feeds an in-memory registry to the Windows port lister and checks the resulting records and
 * window entries. The serial map says which ports exist; the device tree under Enum only adds a
 * friendly name and the enumerator to them. The tests cover missing keys, name parsing, sorting,
 * the search through the tree and values of the wrong type.
 */
#include "platform/win32_port_lister.h"

#include "i18n/exception.h"
#include "tests/support/memory_registry_reader.h"
#include "tools/port_lists.h"

#include <gtest/gtest.h>

namespace quarzel
{
namespace
{

constexpr const char* Map = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const char* Enum = "\\SYSTEM\\CurrentControlSet\\Enum\\";

void AddDevice(MemoryRegistryReader& reg, const std::string& below, const std::string& friendly,
               const std::string& port)
{
    // The friendly name sits on the device's key and the port name in a subkey, so the search has
    // to match the subkey and then read its parent.
    const std::string key = std::string(Enum) + below;
    reg.SetString(key, "FriendlyName", friendly);
    reg.SetString(key + "\\Device Parameters", "PortName", port);
}

// The window's entries for the ports of a registry.
EntryList Entries(RegistryReader& reg)
{
    return PortEntries(ListRegistryPorts(reg));
}

TEST(RegistryPortLister, NoSerialMapGivesNoPorts)
{
    MemoryRegistryReader reg;
    // A missing map key counts as having no ports, just like the empty key added next.
    EXPECT_TRUE(ListRegistryPorts(reg).empty());
    reg.AddKey(Map);
    EXPECT_TRUE(ListRegistryPorts(reg).empty());
}

TEST(RegistryPortLister, RecordsNameTheDeviceToOpen)
{
    MemoryRegistryReader reg;
    reg.SetString(Map, "\\Device\\Serial1", "COM12");
    reg.SetString(Map, "\\Device\\Serial0", "COM1");
    AddDevice(reg, "ACPI\\PNP0501\\0", "Kommunikationsanschluss", "COM1");
    EXPECT_EQ(
        ListRegistryPorts(reg),
        (std::vector<PortRecord>{{"COM1", "\\\\.\\COM1", "Kommunikationsanschluss - (ACPI)", std::nullopt},
                                 {"COM12", "\\\\.\\COM12", "", std::nullopt}}));
}

TEST(RegistryPortLister, SortedByNumberWithNamesParsedByThePattern)
{
    MemoryRegistryReader reg;
    reg.SetString(Map, "a", "COM10");
    reg.SetString(Map, "b", "  COM3\0"); // blanks and a NUL terminator are trimmed
    // The explicit length keeps the NUL inside the string, which a plain literal would lose.
    reg.SetString(Map, "c", std::string("COM4\0", 5));
    reg.SetString(Map, "d", "COM0");
    reg.SetString(Map, "e", "LPT1");
    reg.SetString(Map, "f", "COM03X");
    reg.SetString(Map, "g", "com7");
    reg.SetString(Map, "h", "COM99999999999");
    reg.SetString(Map, "i", "xCOM 12");
    // COM0, LPT1, com7 and the number too large to hold are dropped. COM03X counts as 3 and xCOM
    // 12 as 12, so text around the match is ignored, and the two entries for COM 3 are both kept.
    EXPECT_EQ(Entries(reg),
              (EntryList{{"COM 3", 3}, {"COM 3", 3}, {"COM 4", 4}, {"COM 10", 10}, {"COM 12", 12}}));
}

TEST(RegistryPortLister, FriendlyNameWithEnumeratorFromTheDeviceTree)
{
    MemoryRegistryReader reg;
    reg.SetString(Map, "\\Device\\VCP0", "COM5");
    reg.SetString(Map, "\\Device\\Serial0", "COM1");
    reg.SetString(Map, "\\Device\\Serial1", "COM2");
    // Another port's device comes first: the search must not descend into it but go on with siblings.
    AddDevice(reg, "USB\\VID_0403&PID_6001\\A1", "Other Serial", "COM9");
    // This child claims COM5 as well; a search that went below A1 would report "hidden" instead of
    // the name stored at A2.
    reg.SetString(std::string(Enum) + "USB\\VID_0403&PID_6001\\A1\\Child", "FriendlyName", "hidden");
    reg.SetString(std::string(Enum) + "USB\\VID_0403&PID_6001\\A1\\Child\\Device Parameters", "PortName",
                  "COM5");
    AddDevice(reg, "USB\\VID_0403&PID_6001\\A2", "USB Serial Port", "COM5");
    AddDevice(reg, "ACPI\\PNP0501\\0", "Kommunikationsanschluss", "COM1");
    // Directly below the root: the friendly name stands alone.
    AddDevice(reg, "PORTDEV", "Bare Device", "COM2");
    EXPECT_EQ(Entries(reg), (EntryList{{"COM 1: Kommunikationsanschluss - (ACPI)", 1},
                                       {"COM 2: Bare Device", 2},
                                       {"COM 5: USB Serial Port - (USB)", 5}}));
    // An unknown port gives an empty name, and so does a known one in lower case, because the
    // comparison is exact.
    EXPECT_EQ(FindFriendlyName(reg, Enum, "COM7"), "");
    EXPECT_EQ(FindFriendlyName(reg, Enum, "com5"), "");
}

TEST(RegistryPortLister, UnknownDeviceGivesTheShortFormAndAnEmptyFriendlyNameStopsTheSearch)
{
    MemoryRegistryReader reg;
    reg.SetString(Map, "a", "COM6");
    reg.SetString(Map, "b", "COM8");
    AddDevice(reg, "USB\\VID_1\\X", "", "COM8");
    AddDevice(reg, "USB\\VID_2\\Y", "Later", "COM8");
    // The empty friendly name of the first match still gets the enumerator suffix.
    EXPECT_EQ(Entries(reg), (EntryList{{"COM 6", 6}, {"COM 8:  - (USB)", 8}}));
}

TEST(RegistryPortLister, NonTextValueEndsTheListWithItsError)
{
    MemoryRegistryReader reg;
    reg.SetString(Map, "a", "COM1");
    // One binary value makes the whole listing fail, although COM1 before it is valid.
    reg.SetBinary(Map, "b", "\x01\x02");
    EXPECT_THROW(ListRegistryPorts(reg), Exception);
}

} // namespace
} // namespace quarzel
