#pragma once

#include "tests/support/session_driver.h"

#include <gtest/gtest.h>

namespace quarzel::test
{

// Every step of a whole session succeeded against the simulator's default device
// (revision 2.1, ATmega328P signature, 30 KiB flash, 128-byte buffer, CRC and verify supported).
inline void ExpectCompleteSession(const SessionReport& report, WireMode wireMode)
{
    EXPECT_EQ(report.FailedStep, "") << report.Message;
    EXPECT_EQ(report.WireMode, wireMode);
    EXPECT_TRUE(report.CrcSupported);
    EXPECT_TRUE(report.VerifySupported);
    EXPECT_EQ(report.Revision, "2.1");
    EXPECT_EQ(report.Signature, "1E 95 0F");
    EXPECT_EQ(report.FlashSize, 30720);
    EXPECT_EQ(report.BufferSize, 128);
    EXPECT_TRUE(report.Started);
}

} // namespace quarzel::test
