/*
 * Checks how port lists come out of registry values held in memory. A test fills the serial map
 * with port names and, where names matter, the device tree through AddDevice; ListComPorts then
 * takes the numbers from the first and looks up a friendly name for each in the second. Lists
 * passed in are replaced, not appended to, and a value that is no text leaves them empty.
 */
#include "platform/memory_registry_reader.h"
#include "tools/port_lists.h"

#include "i18n/exception.h"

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
    const std::string key = std::string(Enum) + below;
    // The name sits on the device key but the port in its Device Parameters subkey, so a lookup
    // matches on the subkey and takes the name from the key above.
    reg.SetString(key, "FriendlyName", friendly);
    reg.SetString(key + "\\Device Parameters", "PortName", port);
}

TEST(PortLists, NoSerialMapGivesMinusOneAndAnEmptyList)
{
    MemoryRegistryReader reg;
    EntryList items{{"old", 1}};
    // -1 means the map is missing; the next test expects 0 for a map that is there but whose
    // details cannot be read.
    EXPECT_EQ(GetComPortCount(reg), -1);
    ListComPorts(reg, items);
    EXPECT_TRUE(items.empty());
}

TEST(PortLists, CountIsTheNumberOfValuesOrZeroWhenUnreadable)
{
    MemoryRegistryReader reg;
    reg.SetString(Map, "\\Device\\Serial0", "COM1");
    reg.SetString(Map, "\\Device\\Serial1", "COM2");
    EXPECT_EQ(GetComPortCount(reg), 2);
    reg.SetInfoUnreadable(Map);
    EXPECT_EQ(GetComPortCount(reg), 0);
}

TEST(PortLists, SortedByNumberWithNamesParsedByThePattern)
{
    MemoryRegistryReader reg;
    reg.SetString(Map, "a", "COM10");
    reg.SetString(Map, "b", "  COM3\0"); // blanks and a NUL terminator are trimmed
    // The explicit length keeps the NUL in the value, as a plain literal would end before it.
    reg.SetString(Map, "c", std::string("COM4\0", 5));
    reg.SetString(Map, "d", "COM0");
    reg.SetString(Map, "e", "LPT1");
    reg.SetString(Map, "f", "COM03X");
    reg.SetString(Map, "g", "com7");
    reg.SetString(Map, "h", "COM99999999999");
    reg.SetString(Map, "i", "xCOM 12");
    EntryList items;
    ListComPorts(reg, items);
    // COM03X gives 3 and xCOM 12 gives 12, since text around the number is passed over; COM0,
    // LPT1, com7 and the number too large for an integer are dropped. Both 3s stay, and 10 follows
    // 4 because numbers are compared, not text.
    EXPECT_EQ(items, (EntryList{{"COM 3", 3}, {"COM 3", 3}, {"COM 4", 4}, {"COM 10", 10}, {"COM 12", 12}}));
}

TEST(PortLists, FriendlyNameWithEnumeratorFromTheDeviceTree)
{
    MemoryRegistryReader reg;
    reg.SetString(Map, "\\Device\\VCP0", "COM5");
    reg.SetString(Map, "\\Device\\Serial0", "COM1");
    reg.SetString(Map, "\\Device\\Serial1", "COM2");
    // Another port's device comes first: the search must not descend into it but go on with siblings.
    AddDevice(reg, "USB\\VID_0403&PID_6001\\A1", "Other Serial", "COM9");
    reg.SetString(std::string(Enum) + "USB\\VID_0403&PID_6001\\A1\\Child", "FriendlyName", "hidden");
    reg.SetString(std::string(Enum) + "USB\\VID_0403&PID_6001\\A1\\Child\\Device Parameters", "PortName",
                  "COM5");
    // The first part of the path below the root, USB here, becomes the suffix in brackets.
    AddDevice(reg, "USB\\VID_0403&PID_6001\\A2", "USB Serial Port", "COM5");
    AddDevice(reg, "ACPI\\PNP0501\\0", "Kommunikationsanschluss", "COM1");
    // Directly below the root: the friendly name stands alone.
    AddDevice(reg, "PORTDEV", "Bare Device", "COM2");
    EntryList items;
    ListComPorts(reg, items);
    EXPECT_EQ(items, (EntryList{{"COM 1: Kommunikationsanschluss - (ACPI)", 1},
                                {"COM 2: Bare Device", 2},
                                {"COM 5: USB Serial Port - (USB)", 5}}));
    EXPECT_EQ(FindFriendlyName(reg, Enum, "COM7"), "");
    // Port names are matched with their case, so com5 misses the device of COM5.
    EXPECT_EQ(FindFriendlyName(reg, Enum, "com5"), "");
}

TEST(PortLists, UnknownDeviceGivesTheShortFormAndAnEmptyFriendlyNameStopsTheSearch)
{
    MemoryRegistryReader reg;
    reg.SetString(Map, "a", "COM6");
    reg.SetString(Map, "b", "COM8");
    AddDevice(reg, "USB\\VID_1\\X", "", "COM8");
    AddDevice(reg, "USB\\VID_2\\Y", "Later", "COM8");
    EntryList items;
    ListComPorts(reg, items);
    // The empty friendly name of the first match still gets the enumerator suffix.
    EXPECT_EQ(items, (EntryList{{"COM 6", 6}, {"COM 8:  - (USB)", 8}}));
}

TEST(PortLists, NonTextValueEndsTheListWithItsErrorAndLeavesItEmpty)
{
    MemoryRegistryReader reg;
    reg.SetString(Map, "a", "COM1");
    reg.SetBinary(Map, "b", "\x01\x02");
    EntryList items{{"old", 1}};
    EXPECT_THROW(ListComPorts(reg, items), Exception);
    EXPECT_TRUE(items.empty());
}

TEST(PortLists, ComparePortNumbersIsSigned)
{
    const EntryList list{{"a", -1}, {"b", 3}, {"c", 3}};
    // The two numbers are positions in the list, whose values are compared; -1 sorts below 3,
    // which an unsigned comparison would turn round.
    EXPECT_EQ(ComparePortNumbers(list, 0, 1), -1);
    EXPECT_EQ(ComparePortNumbers(list, 1, 0), 1);
    EXPECT_EQ(ComparePortNumbers(list, 1, 2), 0);
}

TEST(PortLists, NineBaudRatesInOrder)
{
    EntryList items{{"x", 0}};
    ListBaudRates(items);
    // Nine also shows that the old entry x is gone.
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items.front(), (ListEntry{"4800", 4800}));
    EXPECT_EQ(items[2], (ListEntry{"14400", 14400}));
    EXPECT_EQ(items.back(), (ListEntry{"128000", 128000}));
}

} // namespace
} // namespace quarzel
