/*
 * Checks MemoryBuffer, a byte image of fixed capacity that remembers the highest address written.
 * The used size follows from that address and not from the contents, so the tests write in
 * different orders and also write the fill value. Further tests cover access out of range and what
 * Clear resets.
 */
#include "tools/memory_buffer.h"

#include "i18n/exception.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarzel
{
namespace
{

TEST(MemoryBuffer, NewClearedBufferIsEmptyAndFilled)
{
    MemoryBuffer memory(262144, true);
    EXPECT_EQ(memory.GetByte(0), 0xFF);
    EXPECT_EQ(memory.MinAddress(), 0);
    EXPECT_EQ(memory.MaxAddress(), 262143);
    EXPECT_EQ(memory.UsedSize(), 0);
    // -1 stands for nothing written, which makes the used size, highest address plus one, come out
    // as 0.
    EXPECT_EQ(memory.HighestAddress, -1);
    EXPECT_FALSE(memory.Loaded);
    EXPECT_EQ(memory.ViewOutdated, 0);
    EXPECT_TRUE(std::all_of(memory.Data.begin(), memory.Data.end(), [](auto b) { return b == 0xFF; }));
}

TEST(MemoryBuffer, UnclearedBufferHoldsZeros)
{
    MemoryBuffer memory(16, false);
    EXPECT_EQ(memory.GetByte(15), 0x00);
    memory.Clear();
    EXPECT_EQ(memory.GetByte(15), 0xFF);
}

TEST(MemoryBuffer, SetByteRaisesHighestAddressOnly)
{
    MemoryBuffer memory(64, true);
    memory.SetByte(5, 0x12);
    // Written after address 5 on purpose: a lower address must not pull the highest one back.
    memory.SetByte(2, 0x34);
    EXPECT_EQ(memory.HighestAddress, 5);
    EXPECT_EQ(memory.UsedSize(), 6);
    for (int a : {0, 1, 3, 4})
        EXPECT_EQ(memory.GetByte(a), 0xFF) << a;
    EXPECT_EQ(memory.GetByte(5), 0x12);
    EXPECT_EQ(memory.GetByte(2), 0x34);

    // Writing the fill value still counts as written.
    memory.SetByte(9, 0xFF);
    EXPECT_EQ(memory.UsedSize(), 10);
}

TEST(MemoryBuffer, OutOfRangeRaisesAndChangesNothing)
{
    MemoryBuffer memory(262144, true);
    // Takes the last valid address first, so the checks at the end would notice if a refused write
    // still raised HighestAddress to 262144.
    memory.SetByte(memory.MaxAddress(), 0x01);
    EXPECT_EQ(memory.UsedSize(), 262144);
    // A copy, not a reference, or the comparison at the end would compare the buffer with itself.
    const auto before = memory.Data;

    try
    {
        memory.SetByte(262144, 0x00);
        FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ(e.what(), "Index out of bounds (0< 262144 < 262143)");
    }
    try
    {
        (void)memory.GetByte(-1);
        FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ(e.what(), "Index out of bounds (0< -1 < 262143)");
    }
    EXPECT_EQ(memory.Data, before);
    EXPECT_EQ(memory.HighestAddress, 262143);
}

TEST(MemoryBuffer, ZeroCapacityRejectsEveryAddress)
{
    MemoryBuffer memory(0, true);
    // The highest valid address is the capacity minus one, so with capacity 0 even address 0 lies
    // above it.
    EXPECT_EQ(memory.MaxAddress(), -1);
    EXPECT_THROW(memory.SetByte(0, 1), Exception);
}

TEST(MemoryBuffer, ClearResetsImageButNotViewFlag)
{
    MemoryBuffer memory(32, true);
    memory.SetByte(7, 0);
    memory.Loaded = true;
    memory.ViewOutdated = 1;
    memory.Clear();
    EXPECT_EQ(memory.GetByte(7), 0xFF);
    EXPECT_EQ(memory.UsedSize(), 0);
    EXPECT_FALSE(memory.Loaded);
    // Clear leaves this flag as it was, so code that relies on it has to set it separately.
    EXPECT_EQ(memory.ViewOutdated, 1);
}

} // namespace
} // namespace quarzel
