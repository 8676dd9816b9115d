// The hint lines a failed run adds: their texts per class and options, the port access hints, and
// the line for a device that has gone.
#include "platform/port_access_hint.h"
#include "platform/serial_error.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_serial_port.h"
#include "tests/update/recording_ui.h"
#include "update/connection_hint_text.h"
#include "update/update_job.h"
#include "update/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quarzel
{
namespace
{

// The POSIX port throws errno values in the system's category. On Windows that category holds Win32
// codes, so there the same errno values go in the generic one.
std::error_code Errno(int value)
{
#ifdef _WIN32
    return {value, std::generic_category()};
#else
    return {value, std::system_category()};
#endif
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(ConnectionHintText, NamesTheChecksAndTheOptionsThatApply)
{
    struct Case
    {
        const char* name;
        ConnectionHint hint;
        bool toggleDtr;
        bool invert;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"silent, DTR off",
         ConnectionHint::Silent,
         false,
         false,
         {"Hinweis: Vom Gerät kam keine Antwort.", "richtiger Port; Gerät eingeschaltet",
          "\"Toggle DTR beim Verbinden\" einschalten", "Baudrate (eingestellt: 57600 Baud)",
          "(\"Übertragung invertieren\" einschalten)."},
         {}},
        {"silent, DTR on, inverted",
         ConnectionHint::Silent,
         true,
         true,
         {"(\"Übertragung invertieren\" ausschalten)."},
         {"Toggle DTR"}},
        {"echo only",
         ConnectionHint::EchoOnly,
         false,
         false,
         {"Echo", "Toggle DTR", "57600 Baud"},
         {"invertieren"}},
        {"complement",
         ConnectionHint::Complement,
         false,
         false,
         {"Bitkomplement", "\"Übertragung invertieren\" und \"1-Wire Erkennung\" einschalten."},
         {"Baud"}},
        {"steady",
         ConnectionHint::Steady,
         false,
         false,
         {"Anwendung (Firmware-Schlüssel senden lassen)", "57600 Baud"},
         {}},
        {"sporadic", ConnectionHint::Sporadic, false, false, {"vereinzelt", "57600 Baud"}, {}},
        {"busy", ConnectionHint::Busy, false, false, {"ununterbrochen belegt", "57600 Baud"}, {}},
        {"no synchronisation", ConnectionHint::NoSync, false, false, {"Synchronisation"}, {}},
    };
    for (const Case& c : cases)
    {
        UpdateOptions settings;
        settings.BaudRate = 57600;
        settings.ToggleDTR = c.toggleDtr;
        settings.InvertCom = c.invert;
        const std::string text = ConnectionHintText(c.hint, settings);
        for (const std::string& part : c.present)
            EXPECT_TRUE(Contains(text, part)) << c.name << ": " << part << "\n" << text;
        for (const std::string& part : c.absent)
            EXPECT_FALSE(Contains(text, part)) << c.name << ": " << part << "\n" << text;
    }
    // Classes with their own line, or none, have no text here.
    for (ConnectionHint hint : {ConnectionHint::None, ConnectionHint::ConnectionLost,
                                ConnectionHint::PermissionDenied, ConnectionHint::PortHeld})
        EXPECT_EQ(ConnectionHintText(hint, UpdateOptions{}), "") << ConnectionHintName(hint);
}

class FakeAccessInfo : public DeviceAccessInfo
{
  public:
    std::string group;
    std::vector<std::string> holders;
    std::string GrantingGroup(const std::string&) const override { return group; }
    std::vector<std::string> Holders(const std::string&) const override { return holders; }
};

TEST(PortAccessHint, NamesTheRemedyWhereTheSystemTellsIt)
{
    struct Case
    {
        const char* name;
        std::error_code code;
        std::string group;
        std::vector<std::string> holders;
        ConnectionHint hint;
        std::string text;
    };
    const Case cases[] = {
        {"permission, dialout",
         Errno(EACCES),
         "dialout",
         {},
         ConnectionHint::PermissionDenied,
         "Hinweis: Keine Berechtigung für /dev/ttyUSB0. Das Gerät gehört der Gruppe \"dialout\": mit \"sudo "
         "usermod -aG dialout $USER\" beitreten und danach neu anmelden."},
        {"permission, no group to join", Errno(EACCES), "", {}, ConnectionHint::None, ""},
        {"permission, only root's group", Errno(EPERM), "root", {}, ConnectionHint::None, ""},
        {"busy, two holders",
         SerialErrc::Busy,
         "dialout",
         {"minicom (PID 12)", "screen (PID 40)"},
         ConnectionHint::PortHeld,
         "Hinweis: /dev/ttyUSB0 wird gehalten von: minicom (PID 12), screen (PID 40)"},
        {"busy, holders unknown", SerialErrc::Busy, "dialout", {}, ConnectionHint::None, ""},
        {"busy, by the system's code",
         Errno(EBUSY),
         "dialout",
         {"minicom (PID 12)"},
         ConnectionHint::PortHeld,
         "Hinweis: /dev/ttyUSB0 wird gehalten von: minicom (PID 12)"},
        {"no such port", SerialErrc::NoSuchPort, "dialout", {"minicom (PID 12)"}, ConnectionHint::None, ""},
    };
    for (const Case& c : cases)
    {
        FakeAccessInfo info;
        info.group = c.group;
        info.holders = c.holders;
        const PortAccessHint hint = PortAccessHintFor(c.code, "/dev/ttyUSB0", info);
        EXPECT_EQ(hint.Class, c.hint) << c.name;
        EXPECT_EQ(hint.Text, c.text) << c.name;
    }
}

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

// The run's result names the class of the hint it added; the hint follows the failure's lines.
TEST(UpdateRunHint, FollowsTheFailureAndIsKeptOnTheResult)
{
    struct Case
    {
        const char* name;
        std::function<void(test::FakeSerialPort&)> device;
        ConnectionHint hint;
        std::string line;
    };
    const std::string frame = std::string("\x0D") + "Kivo" + "\xFF";
    const Case cases[] = {
        {"silent device", [](test::FakeSerialPort&) {}, ConnectionHint::Silent,
         "Hinweis: Vom Gerät kam keine Antwort."},
        {"device gone after connecting",
         [&](test::FakeSerialPort& p)
         {
             p.Then(frame, "\xA6");
             p.Then("\xA5", "\xAA");
             p.SetReadHook(
                 [&p, calls = 0]() mutable
                 {
                     // The synchronisation and the two silent probes are read; reading the
                     // configuration finds the device gone.
                     if (++calls > 7)
                         p.SetReadError(SerialErrc::HangUp);
                 });
         },
         ConnectionHint::ConnectionLost, "Verbindung unterbrochen: Device hung up"},
        {"device gone, the system's words",
         [&](test::FakeSerialPort& p)
         {
             p.Then(frame, "\xA6");
             p.Then("\xA5", "\xAA");
             p.SetReadHook(
                 [calls = 0]() mutable
                 {
                     if (++calls > 7)
                         throw SerialError(SerialErrc::HangUp, {}, "read: end of file");
                 });
         },
         ConnectionHint::ConnectionLost, "Verbindung unterbrochen: read: end of file"},
    };
    for (const Case& c : cases)
        // Where the information list is out of sight, the hint follows the message in the error box.
        for (const bool hintInBox : {false, true})
        {
            test::FakeClock clock;
            test::FakeSerialPort port(clock);
            c.device(port);
            MemoryBuffer firmware(MaxMemorySize, true);
            firmware.SetByte(0, 0x12);
            firmware.Loaded = true;
            BootloaderSession session(firmware, clock);
            test::RecordingUi ui;
            UpdateOptions settings;
            settings.HideMessages = true;
            settings.ConnectTries = 2;
            settings.Password = "Kivo";
            settings.PortName = "COM3";
            const StopToken stop;
            UpdateRun run(ui, ui, stop, clock, firmware, false, hintInBox);
            EXPECT_FALSE(run.RunUpdate(port, session, settings)) << c.name;
            EXPECT_EQ(ConnectionHintName(run.Hint()), ConnectionHintName(c.hint)) << c.name;
            ASSERT_FALSE(ui.InfoLines.empty()) << c.name;
            const std::string hint = ui.InfoLines.back();
            EXPECT_EQ(hint.rfind(c.line, 0), 0u) << c.name << ": " << hint;
            EXPECT_EQ(run.HintText(), hint) << c.name;
            ASSERT_EQ(ui.Boxes.size(), 1u) << c.name;
            const std::string& box = ui.Boxes[0].Text;
            EXPECT_EQ(box.ends_with("abgebrochen\r\n\r\n" + hint), hintInBox) << c.name << ": " << box;
            EXPECT_EQ(box.find("Hinweis") != std::string::npos ||
                          box.find("Verbindung unterbrochen") != std::string::npos,
                      hintInBox)
                << c.name << ": " << box;
        }
}

// A port failure outside the guarded phases leaves the run: the report names the port's failure
// where it named the port's last error, and the lost connection's line follows.
TEST(UpdateRunHint, APortFailureThatLeavesTheRunIsReportedWithItsText)
{
    test::FakeClock clock;
    MemoryBuffer firmware(MaxMemorySize, true);
    firmware.SetByte(0, 0x12);
    firmware.Loaded = true;
    test::RecordingUi ui;
    StopToken stop;
    UpdateOptions in;
    in.ComPort = 3;
    in.AdvancedMode = true;
    in.BaudRate = 115200;
    in.Password = "Kivo";
    in.HideMessages = true;
    in.ReloadFile = false;
    in.SaveLog = false;
    in.ConnectTries = 2;
    in.FirmwareFilename = "/tmp/app.hex";
    UpdateJob job(
        in, firmware,
        [&clock]
        {
            auto port = std::make_unique<test::FakeSerialPort>(clock);
            port->Then(std::string("\x0D") + "Kivo" + "\xFF", "\xA6");
            port->Then("\xA5", "\xAA");
            // Connected; the first probe finds the device gone.
            port->SetReadHook(
                [calls = 0]() mutable
                {
                    if (++calls > 3)
                        throw SerialError(SerialErrc::HangUp, "Device hung up", {}, "read: end of file");
                });
            return std::unique_ptr<SerialPort>(std::move(port));
        },
        ui, ui, stop, clock);
    EXPECT_EQ(job.Start([] {}).Outcome, UpdateOutcome::Failed);
    const std::string report = "Ausnahmefehler:\r\nDevice hung up\r\n(COM: Device hung up)";
    EXPECT_NE(std::find(ui.InfoLines.begin(), ui.InfoLines.end(), report), ui.InfoLines.end());
    EXPECT_NE(
        std::find(ui.InfoLines.begin(), ui.InfoLines.end(), "Verbindung unterbrochen: read: end of file"),
        ui.InfoLines.end());
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].Text, report);
}

} // namespace
} // namespace quarzel
