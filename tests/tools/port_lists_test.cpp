/*
 * Checks the port and baud rate lists, whose entries pair a shown text with the number it stands
 * for.
 */
#include "tools/port_lists.h"

#include <gtest/gtest.h>

namespace quarzel
{
namespace
{

TEST(PortLists, EntriesShowNumberAndDescriptionInTheOrderGiven)
{
    // Port numbers differ from those in the device paths, so the number must come from the name. A
    // name without a COM number gives 0 and no entry; an empty description leaves out the colon.
    const std::vector<PortRecord> ports = {
        {"COM7", "/dev/ttyUSB6", "Quarzel Testadapter - (USB)", std::nullopt},
        {"COM3", "/dev/ttyS2", "", std::nullopt},
        {"COM300", "\\\\.\\COM300", "Virtueller Port", std::nullopt},
        {"/dev/pts/4", "/dev/pts/4", "kein COM-Name", std::nullopt},
        {"COM8", "\\\\.\\COM8", " - (USB)", std::nullopt},
    };
    EXPECT_EQ(PortEntries(ports), (EntryList{{"COM 7: Quarzel Testadapter - (USB)", 7},
                                             {"COM 3", 3},
                                             {"COM 300: Virtueller Port", 300},
                                             {"COM 8:  - (USB)", 8}}));
    EXPECT_EQ(PortNumber(ports[0]), 7);
    EXPECT_EQ(PortNumber(ports[3]), 0);
}

TEST(PortLists, NineBaudRatesInOrder)
{
    // The entry put in beforehand must be gone, since exactly nine remain.
    EntryList items{{"x", 0}};
    ListBaudRates(items);
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items.front(), (ListEntry{"4800", 4800}));
    EXPECT_EQ(items[2], (ListEntry{"14400", 14400}));
    EXPECT_EQ(items.back(), (ListEntry{"128000", 128000}));
}

} // namespace
} // namespace quarzel
