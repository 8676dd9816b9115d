/*
 * Pins down how serial failures look to callers: the German text for each of the program's own
 * codes, the category they belong to, and how SerialError combines text, context and the system's
 * wording. The first test goes through the codes alone, the second adds context and system errors.
 */
#include "platform/serial_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace quarzel
{
namespace
{

TEST(SerialErrorCodes, OwnCodesCarryTheTextsTheUserSees)
{
    struct Case
    {
        SerialErrc code;
        const char* text;
    };
    const Case cases[] = {
        {SerialErrc::Timeout, "Zeitüberschreitung"},
        {SerialErrc::NotOpen, "Port nicht geöffnet"},
        {SerialErrc::HangUp, "Verbindung zum Gerät unterbrochen"},
        {SerialErrc::Busy, "Port wird bereits von einem anderen Programm benutzt"},
        {SerialErrc::NoSuchPort, "Port nicht vorhanden"},
        {SerialErrc::BadBaudRate, "Baudrate wird nicht unterstützt"},
    };
    for (const Case& c : cases)
    {
        const std::error_code code = c.code;
        // Compared by address, because that is how std::error_category defines equality.
        EXPECT_EQ(&code.category(), &serial_category()) << c.text;
        EXPECT_EQ(code.message(), c.text);
        const SerialError error(c.code);
        EXPECT_STREQ(error.what(), c.text);
        EXPECT_EQ(error.text(), c.text);
        EXPECT_EQ(error.systemText(), "");
        // The same number from the system is another failure.
        EXPECT_NE(code, std::error_code(static_cast<int>(c.code), std::system_category())) << c.text;
    }
    EXPECT_EQ(serial_category().message(0), "OK");
    EXPECT_STREQ(serial_category().name(), "serial");
}

TEST(SerialErrorCodes, ContextFollowsInBracketsAndTheSystemsTextIsKept)
{
    // The context appears in brackets in what() only; text() stays without it.
    const SerialError own(SerialErrc::NoSuchPort, "COM77", "");
    EXPECT_STREQ(own.what(), "Port nicht vorhanden (COM77)");
    EXPECT_EQ(own.text(), "Port nicht vorhanden");

    // An empty context adds no brackets, and the system's wording is kept apart from what the user
    // reads.
    const SerialError lost(SerialErrc::HangUp, {}, "read: Input/output error");
    EXPECT_STREQ(lost.what(), "Verbindung zum Gerät unterbrochen");
    EXPECT_EQ(lost.systemText(), "read: Input/output error");
    EXPECT_TRUE(IsConnectionLoss(lost.code()));

    const std::error_code denied(EACCES, std::system_category());
    const SerialError system(denied, denied.message(), "/dev/ttyUSB0", denied.message());
    EXPECT_EQ(system.code(), denied);
    EXPECT_EQ(std::string(system.what()), denied.message() + " (/dev/ttyUSB0)");
    // A refused access is a failure to open, not a lost connection, unlike HangUp above.
    EXPECT_FALSE(IsConnectionLoss(system.code()));
}

} // namespace
} // namespace quarzel
