// The hint lines a failed run adds: their texts per class and options, and where a run puts them.
#include "platform/serial_error.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_serial_port.h"
#include "tests/update/recording_ui.h"
#include "update/connection_hint_text.h"
#include "update/update_job.h"
#include "update/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quarzel
{
namespace
{

// Plain substring search, case-sensitive; an empty part is found in every text.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Looks for fragments instead of whole texts, so the wording around them may change. The advice
// has to fit the options: with DTR toggling off the text suggests switching it on, with it on the
// text does not mention it. For inversion it names the opposite of the current setting.
TEST(ConnectionHintText, NamesTheChecksAndTheOptionsThatApply)
{
    struct Case
    {
        const char* name;
        ConnectionHint hint;
        bool toggleDtr;
        bool invert;
        std::vector<std::string> present;
        // Fragments that would be wrong advice for this case.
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
        // An explicit rate, so that "57600 Baud" in a text shows that the set value was used.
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

// The run's result names the class of the hint it added; the hint follows the failure's lines.
TEST(UpdateRunHint, FollowsTheFailureAndIsKeptOnTheResult)
{
    // One failing run: how the fake device behaves, the class of hint expected and how the hint
    // line begins.
    struct Case
    {
        const char* name;
        std::function<void(test::FakeSerialPort&)> device;
        ConnectionHint hint;
        std::string line;
    };
    // What the device waits for before it answers; "Kivo" must stay equal to settings.Password
    // below. The device functions capture this string by reference, so it has to live as long as
    // the cases.
    const std::string frame = std::string("\x0D") + "Kivo" + "\xFF";
    const Case cases[] = {
        {"silent device", [](test::FakeSerialPort&) {}, ConnectionHint::Silent,
         "Hinweis: Vom Gerät kam keine Antwort."},
        {"device gone after connecting",
         [&](test::FakeSerialPort& p)
         {
             p.Then(frame, "\xA6");
             p.Then("\xA5", "\xAA");
             // The counter lives in the hook, and each port gets a new hook, so every run starts
             // at zero. Reads one to seven pass, and from the eighth on the port reports the
             // hang-up. A change in the number of reads before the configuration is read has to be
             // followed here.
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
                     // Here the hook throws by itself and brings its own detail text, which the
                     // hint line then shows in place of "Device hung up".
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
            // Clock, port, firmware and recorder are new for each run, so neither read counts nor
            // recorded lines carry over.
            test::FakeClock clock;
            test::FakeSerialPort port(clock);
            c.device(port);
            MemoryBuffer firmware(MaxMemorySize, true);
            firmware.SetByte(0, 0x12);
            // Set by hand because the image is built in memory and not loaded from a file.
            firmware.Loaded = true;
            test::RecordingUi ui;
            ui.HintInBox = hintInBox;
            UpdateOptions settings;
            // The error box is still expected with this on: one box is counted below.
            settings.HideMessages = true;
            settings.ConnectTries = 2;
            settings.Password = "Kivo";
            settings.PortName = "COM3";
            const StopToken stop;
            // The recorder is passed for both interface arguments, so lines and boxes end up in
            // one object.
            UpdateRun run(ui, ui, stop, clock, firmware, false);
            EXPECT_FALSE(run.RunUpdate(port, settings)) << c.name;
            EXPECT_EQ(ConnectionHintName(run.Hint()), ConnectionHintName(c.hint)) << c.name;
            // Must stop here on an empty list, because back() needs at least one line.
            ASSERT_FALSE(ui.InfoLines.empty()) << c.name;
            const std::string hint = ui.InfoLines.back();
            // Compares only the beginning: the line for the silent device is just the first
            // sentence of a longer hint.
            EXPECT_EQ(hint.rfind(c.line, 0), 0u) << c.name << ": " << hint;
            EXPECT_EQ(run.HintText(), hint) << c.name;
            // The failure carries the hint's class, as the result gives it to a script.
            ASSERT_TRUE(run.Failure().has_value()) << c.name;
            EXPECT_EQ(ConnectionHintName(run.Failure()->HintClass), ConnectionHintName(c.hint)) << c.name;
            // The failure and its hint share one box; the hint does not open a second one.
            ASSERT_EQ(ui.Boxes.size(), 1u) << c.name;
            const std::string& box = ui.Boxes[0].Text;
            // The hint comes last in the box, after a blank line, and only if HintInBox is set.
            // The comparison with hintInBox checks both directions at once.
            EXPECT_EQ(box.ends_with("abgebrochen\r\n\r\n" + hint), hintInBox) << c.name << ": " << box;
            // Without HintInBox the box must hold no trace of the hint, so both openings used by
            // the cases are searched for.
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
    // Goes through UpdateJob, which gets its port from a factory, so the device is scripted inside
    // the lambda and not beforehand.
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
    // The firmware is already in memory, so the file named below is not read again.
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
                    // Three reads pass and the fourth throws, earlier than in the test above,
                    // where seven pass. The error carries two texts: "Device hung up" turns up in
                    // the report, "read: end of file" in the line about the lost connection.
                    if (++calls > 3)
                        throw SerialError(SerialErrc::HangUp, "Device hung up", {}, "read: end of file");
                });
            // Converted to the base type here so that the lambda's return type is the pointer to
            // SerialPort; ownership goes to the caller.
            return std::unique_ptr<SerialPort>(std::move(port));
        },
        ui, ui, stop, clock);
    EXPECT_EQ(job.Start([] {}).Outcome, UpdateOutcome::Failed);
    // The port's text appears twice: as the message of the exception and, after "COM:", as the
    // port's error.
    const std::string report = "Ausnahmefehler:\r\nDevice hung up\r\n(COM: Device hung up)";
    // Searches for the complete line, at any place in the list.
    EXPECT_NE(std::find(ui.InfoLines.begin(), ui.InfoLines.end(), report), ui.InfoLines.end());
    EXPECT_NE(
        std::find(ui.InfoLines.begin(), ui.InfoLines.end(), "Verbindung unterbrochen: read: end of file"),
        ui.InfoLines.end());
    ASSERT_EQ(ui.Boxes.size(), 1u);
    // The box holds exactly the report, without the line about the lost connection.
    EXPECT_EQ(ui.Boxes[0].Text, report);
}

} // namespace
} // namespace quarzel
