// The hint lines a failed run adds: their texts per class and options, the port access hints, and
// the watch that notices a device that has gone.
#include "platform/serial_error.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_serial_port.h"
#include "tests/update/recording_ui.h"
#include "update/connection_hint_text.h"
#include "update/connection_loss_watch.h"
#include "update/port_access_hint.h"
#include "update/update_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quarzel
{
namespace
{

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(ConnectionHintText, NamesTheChecksAndTheOptionsThatApply)
{
    struct Case
    {
        const char* name;
        TConnectionHint hint;
        bool toggleDtr;
        bool invert;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"silent, DTR off",
         chSilent,
         false,
         false,
         {"Hinweis: Vom Gerät kam keine Antwort.", "richtiger Port; Gerät eingeschaltet",
          "\"Toggle DTR beim Verbinden\" einschalten", "Baudrate (eingestellt: 57600 Baud)",
          "(\"Übertragung invertieren\" einschalten)."},
         {}},
        {"silent, DTR on, inverted",
         chSilent,
         true,
         true,
         {"(\"Übertragung invertieren\" ausschalten)."},
         {"Toggle DTR"}},
        {"echo only", chEchoOnly, false, false, {"Echo", "Toggle DTR", "57600 Baud"}, {"invertieren"}},
        {"complement",
         chComplement,
         false,
         false,
         {"Bitkomplement", "\"Übertragung invertieren\" und \"1-Wire Erkennung\" einschalten."},
         {"Baud"}},
        {"steady",
         chSteady,
         false,
         false,
         {"Anwendung (Firmware-Schlüssel senden lassen)", "57600 Baud"},
         {}},
        {"sporadic", chSporadic, false, false, {"vereinzelt", "57600 Baud"}, {}},
        {"busy", chBusy, false, false, {"ununterbrochen belegt", "57600 Baud"}, {}},
        {"no synchronisation", chNoSync, false, false, {"Synchronisation"}, {}},
    };
    for (const Case& c : cases)
    {
        TUpdateSettings settings;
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
    for (TConnectionHint hint : {chNone, chConnectionLost, chPermissionDenied, chPortHeld})
        EXPECT_EQ(ConnectionHintText(hint, TUpdateSettings{}), "") << ConnectionHintName(hint);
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
        int code;
        std::string group;
        std::vector<std::string> holders;
        TConnectionHint hint;
        std::string text;
    };
    const Case cases[] = {
        {"permission, dialout",
         EACCES,
         "dialout",
         {},
         chPermissionDenied,
         "Hinweis: Keine Berechtigung für /dev/ttyUSB0. Das Gerät gehört der Gruppe \"dialout\": mit \"sudo "
         "usermod -aG dialout $USER\" beitreten und danach neu anmelden."},
        {"permission, no group to join", EACCES, "", {}, chNone, ""},
        {"permission, only root's group", EPERM, "root", {}, chNone, ""},
        {"busy, two holders",
         serial_error::Busy,
         "dialout",
         {"minicom (PID 12)", "screen (PID 40)"},
         chPortHeld,
         "Hinweis: /dev/ttyUSB0 wird gehalten von: minicom (PID 12), screen (PID 40)"},
        {"busy, holders unknown", serial_error::Busy, "dialout", {}, chNone, ""},
        {"no such port", serial_error::NoSuchPort, "dialout", {"minicom (PID 12)"}, chNone, ""},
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

TEST(ConnectionLossWatch, RemembersTheFirstSignThatTheDeviceHasGone)
{
    test::FakeClock clock;
    test::FakeSerialPort port(clock);
    ConnectionLossWatch watch(port);
    watch.OpenPort("COM3");

    // A time-out is no loss.
    watch.ReadByte(10);
    EXPECT_EQ(watch.Lost(), "");

    // Quietly recorded with raising off, thrown and recorded with it on.
    port.SetReadError(serial_error::HangUp);
    EXPECT_EQ(watch.ReadByte(10), 0);
    EXPECT_EQ(watch.Lost(), "Device hung up");
    watch.OpenPort("COM3");
    EXPECT_EQ(watch.Lost(), "");
    watch.SetRaiseExcept(true);
    EXPECT_THROW(watch.ReadByte(10), SerialError);
    EXPECT_EQ(watch.Lost(), "Device hung up");

    // The system's own text wins where the port gives one, and the first loss is kept.
    watch.OpenPort("COM3");
    port.SetReadError(0);
    port.SetReadHook([] { throw SerialError(serial_error::HangUp, "gone", "read: end of file"); });
    EXPECT_THROW(watch.ReadBytes(2, 10), SerialError);
    EXPECT_EQ(watch.Lost(), "read: end of file");
    port.SetReadHook([] { throw SerialError(serial_error::HangUp, "gone", "read: Input/output error"); });
    EXPECT_THROW(watch.ReadByte(10), SerialError);
    EXPECT_EQ(watch.Lost(), "read: end of file");

    // Other failures pass through unrecorded.
    watch.OpenPort("COM3");
    port.SetReadHook({});
    port.SetWriteError(serial_error::NotOpen);
    EXPECT_THROW(watch.WriteByte(1), SerialError);
    EXPECT_EQ(watch.Lost(), "");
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
    const std::pair<int, bool> cases[] = {
        {serial_error::HangUp, true},
        {serial_error::Timeout, false},
        {serial_error::NotOpen, false},
        {serial_error::Busy, false},
        {22, windows},
        {5, windows},
        {1167, windows},
        {0, false},
    };
    for (const auto& [code, lost] : cases)
        EXPECT_EQ(serial_error::IsConnectionLoss(code), lost) << code;
}

// The run's result names the class of the hint it added; the hint follows the failure's lines.
TEST(UpdateRunHint, FollowsTheFailureAndIsKeptOnTheResult)
{
    struct Case
    {
        const char* name;
        std::function<void(test::FakeSerialPort&)> device;
        TConnectionHint hint;
        std::string line;
    };
    const std::string frame = std::string("\x0D") + "Kivo" + "\xFF";
    const Case cases[] = {
        {"silent device", [](test::FakeSerialPort&) {}, chSilent, "Hinweis: Vom Gerät kam keine Antwort."},
        {"device gone after connecting",
         [&](test::FakeSerialPort& p)
         {
             p.Then(frame, "\xA6");
             p.Then("\xA5", "\xAA");
             p.SetReadHook(
                 [&p, calls = 0]() mutable
                 {
                     // The synchronisation is read; the next exchange finds the device gone.
                     if (++calls > 4)
                         p.SetReadError(serial_error::HangUp);
                 });
         },
         chConnectionLost, "Verbindung unterbrochen: Device hung up"},
    };
    for (const Case& c : cases)
        // Where the information list is out of sight, the hint follows the message in the error box.
        for (const bool hintInBox : {false, true})
        {
            test::FakeClock clock;
            test::FakeSerialPort port(clock);
            c.device(port);
            TMemoryBuffer firmware(MaxMemorySize, true);
            firmware.SetByte(0, 0x12);
            firmware.Loaded = true;
            TBootloaderRoutines session(firmware, clock);
            test::RecordingUi ui;
            TUpdateSettings settings;
            settings.ShowMessages = false;
            settings.ConnectTries = 2;
            const StopToken stop;
            UpdateRun run(ui, ui, stop, clock, firmware, false, hintInBox);
            EXPECT_FALSE(run.RunUpdate(port, session, settings, "Kivo", "COM3")) << c.name;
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

} // namespace
} // namespace quarzel
