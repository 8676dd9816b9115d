/*
 * Pins down what an update run accepts and which values it uses, without a serial port or a
 * firmware file. A fixture hands options, an image in memory and a recording UI to a job, and
 * counts the calls to the port factory and the reload callback, which shows how far a run got. The
 * refusal tests spoil one part of a valid set of options and compare the message box with the
 * failure in the result. Other tests call EffectiveOptions directly, because it decides whether
 * the given values or the defaults apply.
 */
#include "update/update_job.h"

#include "i18n/exception.h"
#include "tests/update/recording_ui.h"
#include "update/option_rule.h"
#include "update/settings_file.h"

#include <gtest/gtest.h>

#include <limits>

namespace quarzel
{
namespace
{

const std::string CRLF = "\r\n";

// The smallest set of options that passes the checks. Each test spoils a part of its own copy, so
// a refusal can be traced to that change.
UpdateOptions ValidInput()
{
    UpdateOptions in;
    in.ComPort = 3;
    in.Password = "Kivo";
    in.FirmwareFilename = "/tmp/app.hex";
    return in;
}

// Counters and recorded messages add up over several calls of Start and are not reset.
// ExpectRefusal expects exactly one box and therefore works once per test.
class UpdateJobChecks : public ::testing::Test
{
  protected:
    UpdateJobChecks() : firmware(MaxMemorySize, true)
    {
        // The image is declared loaded by hand. The reload callback below reads no file either, so
        // the name in ValidInput need not exist.
        firmware.Loaded = true;
        firmware.HighestAddress = 99;
    }

    // Runs a whole job and keeps its result in the fixture for later checks. The port factory
    // counts its call and returns null, so this helper suits runs that end before a port is used.
    UpdateOutcome Start(const UpdateOptions& in)
    {
        UpdateJob job(
            in, firmware,
            [this]
            {
                ++portsCreated;
                return std::unique_ptr<SerialPort>();
            },
            ui, ui, stop);
        result = job.Start(
            [this]
            {
                ++reloads;
                // Lets a test change the fixture's state in the middle of a run, at the moment the
                // job asks for the file again. An empty function must not be called, hence the
                // test.
                if (onReload)
                    onReload();
            });
        return result.Outcome;
    }

    // A refusal: one box, nothing logged, no run, no port.
    void ExpectRefusal(const UpdateOptions& in, const std::string& text, int flags)
    {
        EXPECT_EQ(Start(in), UpdateOutcome::Refused);
        // Fatal on purpose: with no box recorded, reading Boxes[0] on the next line would be
        // undefined.
        ASSERT_EQ(ui.Boxes.size(), 1u);
        EXPECT_EQ(ui.Boxes[0], (test::Box{text, flags}));
        EXPECT_TRUE(ui.InfoLines.empty());
        EXPECT_TRUE(ui.StatusLines.empty());
        EXPECT_TRUE(ui.Results.empty());
        EXPECT_EQ(portsCreated, 0);
        // The result carries the refusal the box was made from.
        ASSERT_TRUE(result.Failure.has_value());
        EXPECT_EQ(result.Failure->Phase, UpdatePhase::Checking);
        // The UI must have been told of exactly one failure, and it must equal the one in the
        // result.
        EXPECT_EQ(ui.Failures, std::vector<UpdateFailure>{*result.Failure});
    }

    test::RecordingUi ui;
    UpdateResult result;
    StopToken stop;
    MemoryBuffer firmware;
    int portsCreated = 0;
    int reloads = 0;
    // Empty by default, which makes a reload leave the image as it is.
    std::function<void()> onReload;
};

TEST_F(UpdateJobChecks, NoPortSelected)
{
    auto in = ValidInput();
    in.ComPort.reset();
    ExpectRefusal(in, "Kein COM-Port ausgewählt." + CRLF + CRLF + "Nichts zu tun!", mb::IconInformation);
}

TEST_F(UpdateJobChecks, NoBaudRateOnlyMattersInAdvancedMode)
{
    auto in = ValidInput();
    in.AdvancedMode = true;
    in.BaudRate.reset();
    ExpectRefusal(in, "Keine Baudrate ausgewählt." + CRLF + CRLF + "Nichts zu tun!", mb::IconInformation);
    // The rate is still missing here, yet without advanced mode 115200 takes its place, so the gap
    // does no harm.
    in.AdvancedMode = false;
    EXPECT_EQ(EffectiveOptions(in).BaudRate, 115200);
}

TEST_F(UpdateJobChecks, EmptyPassword)
{
    auto in = ValidInput();
    in.Password.clear();
    ExpectRefusal(
        in, "Kein Passwort: Verbindungsaufbau nicht möglich!" + CRLF + "Mindestens ein Zeichen ist notwendig",
        mb::IconError);
}

TEST_F(UpdateJobChecks, PasswordWithAProtocolByteIsRefusedBeforeAnyPortOpens)
{
    auto in = ValidInput();
    // The literal is split because a hex escape takes in all hex digits that follow. "\xA6c" would
    // be read as the single value 0xA6C, which does not fit a char.
    in.Password = "ab\xA6"
                  "c";
    ExpectRefusal(in, "Ungültiges Passwort, es dürfen keine Protokollzeichen im Passwort vorkommen!",
                  mb::IconError);
    EXPECT_EQ(result.Failure->Kind, FailureKind::BadPassword);
    // The command line asks the same check before it reads the firmware.
    in.Password = "\xAA";
    // Needs neither a job nor an image, which lets a caller ask before it has loaded anything.
    const auto refusal = UpdateJob::CheckOptions(in);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->Kind, FailureKind::BadPassword);
}

// The window's start and the command line's check before the firmware is read ask the same rule,
// and a job refuses before its port factory is called.
TEST_F(UpdateJobChecks, PasswordRuleRefusesBeforeAnyPortOpens)
{
    const struct
    {
        const char* Name;
        std::string Password;
        std::optional<FailureKind> Kind; // none: the rule lets it through
    } cases[] = {
        {"empty", "", FailureKind::NoPassword},
        {"acknowledgement byte alone", "\xA6", FailureKind::BadPassword},
        {"result byte alone", "\xAA", FailureKind::BadPassword},
        {"acknowledgement byte inside", "Ki\xA6vo", FailureKind::BadPassword},
        {"result byte at the end", "Kivo\xAA", FailureKind::BadPassword},
        {"bytes beside them", "\xA5\xA7\xA9\xAB", std::nullopt},
        {"plain", "Kivo", std::nullopt},
    };
    for (const auto& c : cases)
    {
        // The password counts in both modes, unlike the options that advanced mode switches on, so
        // each case must give the same answer twice.
        for (const bool advanced : {false, true})
        {
            auto in = ValidInput();
            in.AdvancedMode = advanced;
            in.Password = c.Password;
            const auto checked = UpdateJob::CheckOptions(in);
            // Comparing two optionals covers both outcomes in one line: a password let through
            // gives nullopt on both sides.
            EXPECT_EQ(checked ? std::optional(checked->Kind) : std::nullopt, c.Kind) << c.Name;
            if (!c.Kind)
                continue;
            // A new recorder and counter per round keep the calls of an earlier case out of this
            // one.
            test::RecordingUi recorder;
            int created = 0;
            UpdateJob job(
                in, firmware,
                [&created]
                {
                    ++created;
                    return std::unique_ptr<SerialPort>();
                },
                recorder, recorder, stop);
            EXPECT_FALSE(job.Prepare({})) << c.Name;
            ASSERT_TRUE(job.Refusal().has_value()) << c.Name;
            EXPECT_EQ(job.Refusal()->Kind, *c.Kind) << c.Name;
            // Compares the whole refusal and not just its kind, so the early check and the job
            // cannot drift apart in what they report.
            EXPECT_EQ(*job.Refusal(), *checked) << c.Name;
            EXPECT_EQ(created, 0) << c.Name;
        }
    }
}

TEST_F(UpdateJobChecks, BadHexFirmwareKeyCarriesTheParserMessage)
{
    auto in = ValidInput();
    in.AdvancedMode = true;
    in.BaudRate = 9600;
    in.FirmwareKeyEnabled = true;
    in.KeyFormat = FirmwareKeyFormat::Hex;
    // G is not a hex digit, so the parser throws on this text.
    in.FirmwareKeyText = "$4G";
    std::string parserMessage;
    try
    {
        // The parser is asked first for its own message, which the expected box then contains. The
        // test thus does not depend on the parser's wording, and if nothing is thrown the empty
        // message stops it below.
        FirmwareKeyBytes(EffectiveOptions(in));
    }
    catch (const Exception& e)
    {
        parserMessage = e.what();
    }
    ASSERT_FALSE(parserMessage.empty());
    ExpectRefusal(in,
                  "Fehlerhaftes Firmwarepasswort:" + CRLF + parserMessage + CRLF + CRLF +
                      "Verbindungsaufbau nicht möglich!",
                  mb::IconError);
}

TEST_F(UpdateJobChecks, NothingToDoDoesNotReload)
{
    auto in = ValidInput();
    in.AdvancedMode = true;
    in.BaudRate = 9600;
    // Both steps can be switched off in advanced mode alone. Without it EffectiveOptions sets them
    // to true again and this refusal could not occur.
    in.ProgramWrite = in.ProgramVerify = false;
    ExpectRefusal(
        in, "Mindestens einen Schritt (Programmieren/Überprüfen) auswählen." + CRLF + CRLF + "Nichts zu tun!",
        mb::IconInformation);
    // The choice of steps is checked before the reload, so a run with nothing to do does not touch
    // the image.
    EXPECT_EQ(reloads, 0);
}

TEST_F(UpdateJobChecks, ReloadThatLosesTheImageRefusesTheRun)
{
    // The image is valid when the run starts and is lost during the reload. A refusal proves that
    // the job looks at Loaded after the callback, and at this same buffer rather than a copy.
    onReload = [this] { firmware.Loaded = false; };
    ExpectRefusal(ValidInput(),
                  "Keine oder ungültige Firmware-Datei geladen." + CRLF + CRLF + "Nichts zu tun!",
                  mb::IconInformation);
    EXPECT_EQ(reloads, 1);
}

TEST_F(UpdateJobChecks, NoToTheStartQuestionChangesNothing)
{
    EXPECT_EQ(Start(ValidInput()), UpdateOutcome::Cancelled);
    ASSERT_EQ(ui.Questions.size(), 1u);
    EXPECT_EQ(
        ui.Questions[0],
        (test::Question{"Warnung: Die Aktualisierung der Firmware kann nicht mehr rückgängig gemacht werden. "
                        "Im Fehlerfall kann das Gerät beschädigt werden." +
                            CRLF + CRLF + "Update wirklich durchführen?",
                        "Quarzel", 0x134}));
    // Declining is no failure: it gives Cancelled and, unlike a refusal, shows no box.
    EXPECT_TRUE(ui.Boxes.empty());
    EXPECT_TRUE(ui.Results.empty());
    EXPECT_EQ(portsCreated, 0);
}

TEST(UpdateJobSettings, DefaultsWithoutAdvancedMode)
{
    auto in = ValidInput();
    // Each value here and in the next lines is the opposite of what is expected below, so a
    // setting that slipped through without advanced mode would show.
    in.ProgramWrite = in.ProgramVerify = in.ProgramStart = in.ReloadFile = in.SaveLog = in.ToggleDTR = false;
    in.HideMessages = in.DetectOneWire = in.InvertCom = in.FirmwareKeyEnabled = true;
    in.ConnectTries = 3;
    in.FirmwareKeyText = "abc";
    const UpdateOptions s = EffectiveOptions(in);
    EXPECT_TRUE(s.ProgramWrite && s.ProgramVerify && s.ProgramStart && s.ShowMessages() && s.ReloadFile &&
                s.SaveLog);
    EXPECT_FALSE(s.DetectOneWire);
    EXPECT_TRUE(s.ToggleDTR);
    EXPECT_FALSE(s.InvertCom);
    EXPECT_EQ(s.ConnectTries, 250);
    EXPECT_EQ(s.BaudRate, 115200);
    EXPECT_EQ(s.KeyMode(), FirmwareKeyMode::None);
    EXPECT_EQ(FirmwareKeyBytes(s), "");
    // The port is not an advanced option and must survive when the others are replaced.
    EXPECT_EQ(s.ComPort, 3);
}

TEST(UpdateJobSettings, AdvancedModeTakesTheControls)
{
    auto in = ValidInput();
    in.AdvancedMode = true;
    in.BaudRate = 0; // a rate of 0 or less means the default
    in.ProgramVerify = in.ToggleDTR = false;
    in.HideMessages = in.DetectOneWire = in.InvertCom = true;
    // Text that is no number and numbers below 1 end at the same default, 250.
    for (const char* text : {"0", "-5", "abc", ""})
    {
        in.ConnectTries = ConnectTriesFromText(text);
        EXPECT_EQ(EffectiveOptions(in).ConnectTries, 250) << text;
    }
    // The same limits with numbers set directly, since options need not have passed through the
    // text conversion.
    for (const std::int32_t tries : {0, -5})
    {
        in.ConnectTries = tries;
        EXPECT_EQ(EffectiveOptions(in).ConnectTries, 250) << tries;
    }
    in.ConnectTries = ConnectTriesFromText("37");
    in.FirmwareKeyEnabled = true;
    in.FirmwareKeyOnce = false;
    in.KeyFormat = FirmwareKeyFormat::Hex;
    in.FirmwareKeyText = "$48$69";
    UpdateOptions s = EffectiveOptions(in);
    EXPECT_FALSE(s.ProgramVerify);
    EXPECT_FALSE(s.ShowMessages());
    EXPECT_TRUE(s.DetectOneWire);
    EXPECT_FALSE(s.ToggleDTR);
    EXPECT_TRUE(s.InvertCom);
    EXPECT_EQ(s.ConnectTries, 37);
    EXPECT_EQ(s.BaudRate, 115200);
    EXPECT_EQ(s.KeyMode(), FirmwareKeyMode::EveryTenth);
    // In hex form each $ introduces one byte: $48 is H and $69 is i.
    EXPECT_EQ(FirmwareKeyBytes(s), "Hi");

    in.KeyFormat = FirmwareKeyFormat::Ascii;
    in.FirmwareKeyOnce = true;
    s = EffectiveOptions(in);
    EXPECT_EQ(s.KeyMode(), FirmwareKeyMode::Once);
    // The same text in ASCII form is taken literally, so the key is now six bytes long instead of
    // two.
    EXPECT_EQ(FirmwareKeyBytes(s), "$48$69");

    // The key switched off: its text is not parsed.
    in.FirmwareKeyEnabled = false;
    in.KeyFormat = FirmwareKeyFormat::Hex;
    // Would be malformed as a hex key. The empty result without an exception shows that the switch
    // is looked at before the text.
    in.FirmwareKeyText = "$ZZ";
    s = EffectiveOptions(in);
    EXPECT_EQ(s.KeyMode(), FirmwareKeyMode::None);
    EXPECT_EQ(FirmwareKeyBytes(s), "");
}

// N attempts asked mean N+1 made by the session, so whoever filled the options (a file, a flag, the
// window), what the run uses stays within a bound where N+1 cannot overflow and a run ends.
TEST_F(UpdateJobChecks, TheAttemptsARunUsesAreBounded)
{
    constexpr std::int32_t Most = std::numeric_limits<std::int32_t>::max();
    // Too large a number is cut to the maximum, so 10000 gives 9999, while zero and negative
    // numbers give the default rather than 1.
    const struct
    {
        std::int32_t Given;
        std::int32_t Used;
    } cases[] = {
        {1, 1},
        {250, 250},
        {MaxConnectTries, MaxConnectTries},
        {MaxConnectTries + 1, MaxConnectTries},
        {Most, MaxConnectTries},
        {0, DefaultConnectTries},
        {-5, DefaultConnectTries},
        {std::numeric_limits<std::int32_t>::min(), DefaultConnectTries},
    };
    EXPECT_EQ(MaxConnectTries, 9999);
    for (const auto& c : cases)
    {
        auto in = ValidInput();
        // Without advanced mode the given attempts would be replaced by 250 and HideMessages would
        // be ignored, so neither would be tested.
        in.AdvancedMode = true;
        in.HideMessages = true;
        in.ConnectTries = c.Given;
        EXPECT_EQ(EffectiveOptions(in).ConnectTries, c.Used) << c.Given;
        // The job's options take effect in Prepare, with the same bound.
        UpdateJob job(
            in, firmware, [] { return std::unique_ptr<SerialPort>(); }, ui, ui, stop);
        ASSERT_TRUE(job.Prepare({})) << c.Given;
        EXPECT_EQ(job.Options().ConnectTries, c.Used) << c.Given;
    }
}

TEST(UpdateJobFormats, DurationAndLogFileName)
{
    EXPECT_EQ(UpdateJob::FormatDuration(67'000), "00:01:07");
    // Parts of a second are cut off, not rounded: 999 ms is still 0 seconds.
    EXPECT_EQ(UpdateJob::FormatDuration(999), "00:00:00");
    // Hours run on past 24 instead of turning into days: 90,059,000 ms is 25 hours and 59 seconds.
    EXPECT_EQ(UpdateJob::FormatDuration(3'600'000 * 25 + 59'000), "25:00:59");
    // The suffix is added to the full name, extension included, which puts the log beside the
    // firmware file.
    EXPECT_EQ(UpdateJob::LogFileName("C:\\fw\\app.hex"), "C:\\fw\\app.hex_UpdateLog.txt");
}

} // namespace
} // namespace quarzel
