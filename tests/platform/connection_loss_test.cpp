// Which failures of a port mean that its device has gone.
#include "platform/serial_error.h"

#include <gtest/gtest.h>

#include <system_error>
#include <utility>

namespace quarzel
{
namespace
{

TEST(ConnectionLoss, CodesThatMeanTheDeviceHasGone)
{
#ifdef _WIN32
    const bool windows = true;
#else
    const bool windows = false;
#endif
    // Windows reports a pulled USB adapter as ERROR_BAD_COMMAND (22), ERROR_ACCESS_DENIED (5) or
    // ERROR_DEVICE_NOT_CONNECTED (1167); POSIX ports report it as their own hang-up code.
    const std::error_code system22(22, std::system_category());
    const std::pair<std::error_code, bool> cases[] = {
        {SerialErrc::HangUp, true},
        {SerialErrc::Timeout, false},
        {SerialErrc::NotOpen, false},
        {SerialErrc::Busy, false},
        {system22, windows},
        {std::error_code(5, std::system_category()), windows},
        {std::error_code(1167, std::system_category()), windows},
        // The same numbers in another category are no loss.
        {std::error_code(22, std::generic_category()), false},
        {std::error_code(9995, std::system_category()), false},
        {std::error_code(), false},
    };
    for (const auto& [code, lost] : cases)
        EXPECT_EQ(IsConnectionLoss(code), lost) << code;
}

} // namespace
} // namespace quarzel
