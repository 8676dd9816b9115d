// The options of a command-line run: the settings file first, the flags of the option table over it,
// each value through its option's rule.
#include "cli/update_command_line.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarzel::cli
{
namespace
{

// The values differ from those the flags below set, for example 9600 against --baud 57600 and 12
// against --tries 3. A flag that did nothing would therefore show. There is no line for the
// one-wire, program or start options, so these begin at their defaults.
const std::string Settings = "[Quarzel]\nComPort=9\nBootloaderPassword=Datei\n"
                             "[Advanced]\nEnabled=1\nBaudRate=9600\nConnectTries=12\n"
                             "ToggleDTR=1\nInvertCom=0\nSaveLog=1\nProgramVerify=1\n"
                             "EnableFirmwareKey=1\nFirmwareKey=abc\n";

class UpdateCommandLineTest : public ::testing::Test
{
  protected:
    UpdateCommandLineTest() : out(std::tmpfile()) { WriteSettings(Settings); }
    ~UpdateCommandLineTest() override { std::fclose(out); }

    // Opening truncates, so a second call in the same test replaces the settings written by the
    // constructor. The stream is a temporary and is closed at the semicolon, before any Build
    // reads the file.
    void WriteSettings(const std::string& text) { std::ofstream(folder.File("set.ini")) << text; }

    // `update --settings set.ini FLAGS fw.hex` as the command parses it.
    UpdateOptions Build(const std::vector<std::string>& flags)
    {
        // App and line are new for each call, so a flag given in one Build cannot linger in the
        // next.
        CLI::App app;
        UpdateCommandLine line;
        line.Register(app);
        std::vector<std::string> args = {"--settings", folder.File("set.ini")};
        args.insert(args.end(), flags.begin(), flags.end());
        args.push_back(folder.File("fw.hex"));
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        // Parsing fills line, which BuildOptions then reads. Exceptions are not caught here: a
        // refused value leaves Build as CLI::ValidationError, and the refusal tests rely on that.
        app.parse(reversed);
        std::string firmware;
        return BuildOptions(line, "COM5", false, firmware, out);
    }

    // What went to out.
    std::string Notes()
    {
        // The same stream is written and then read, and C demands a flush or a repositioning
        // between the two. The rewind also goes back to the first note.
        std::fflush(out);
        std::rewind(out);
        std::string text;
        // An int rather than a char, so that EOF stays distinct from a byte 0xFF.
        for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out))
            text += static_cast<char>(c);
        return text;
    }

    test::TempDir folder;
    std::FILE* out;
};

TEST_F(UpdateCommandLineTest, TheFileGivesTheOptionsWithoutFlags)
{
    const UpdateOptions o = Build({});
    // The port passed by Build, not the ComPort=9 of the file.
    EXPECT_EQ(o.ComPort, 5);
    EXPECT_EQ(o.BaudRate, 9600);
    EXPECT_EQ(o.ConnectTries, 12);
    EXPECT_EQ(o.Password, "Datei");
    EXPECT_TRUE(o.ToggleDTR);
    // EnableFirmwareKey=1 without a FirmwareKeyOnce line: once is the default timing.
    EXPECT_EQ(o.KeyMode(), FirmwareKeyMode::Once);
    EXPECT_EQ(o.FirmwareKeyText, "abc");
    EXPECT_EQ(o.FirmwareFilename, folder.File("fw.hex"));
    // Nothing asked, the image loaded once before the run.
    EXPECT_TRUE(o.AdvancedMode);
    EXPECT_TRUE(o.HideMessages);
    EXPECT_FALSE(o.ReloadFile);
}

struct FlagCase
{
    const char* Name;
    std::vector<std::string> Flags;
    std::function<void(UpdateOptions&)> Changes; // to the options of the file alone
};

TEST_F(UpdateCommandLineTest, EachFlagChangesItsOptionAndNoOther)
{
    const UpdateOptions fromFile = Build({});
    const std::vector<FlagCase> cases = {
        {"--baud", {"--baud", "57600"}, [](UpdateOptions& o) { o.BaudRate = 57600; }},
        {"--tries", {"--tries", "3"}, [](UpdateOptions& o) { o.ConnectTries = 3; }},
        {"--password", {"--password", "Flag"}, [](UpdateOptions& o) { o.Password = "Flag"; }},
        {"--no-dtr", {"--no-dtr"}, [](UpdateOptions& o) { o.ToggleDTR = false; }},
        {"--invert", {"--invert"}, [](UpdateOptions& o) { o.InvertCom = true; }},
        {"--one-wire", {"--one-wire"}, [](UpdateOptions& o) { o.DetectOneWire = true; }},
        {"--no-log", {"--no-log"}, [](UpdateOptions& o) { o.SaveLog = false; }},
        {"--no-program", {"--no-program"}, [](UpdateOptions& o) { o.ProgramWrite = false; }},
        {"--no-verify", {"--no-verify"}, [](UpdateOptions& o) { o.ProgramVerify = false; }},
        {"--no-start", {"--no-start"}, [](UpdateOptions& o) { o.ProgramStart = false; }},
        {"--key --key-hex --key-every-tenth",
         {"--key", "$48$69", "--key-hex", "--key-every-tenth"},
         [](UpdateOptions& o)
         {
             // The switches belong to the key given with them: the text is kept as typed,
             // --key-hex sets how it is read and --key-every-tenth takes back the once.
             o.FirmwareKeyText = "$48$69";
             o.KeyFormat = FirmwareKeyFormat::Hex;
             o.FirmwareKeyOnce = false;
         }},
        {"--key", {"--key", "xyz"}, [](UpdateOptions& o) { o.FirmwareKeyText = "xyz"; }},
    };
    // The last case passes --key alone and expects just the text to change. That holds because
    // Settings already has the key switched on, with the default format and timing that --key
    // would set.
    for (const FlagCase& c : cases)
    {
        UpdateOptions expected = fromFile;
        c.Changes(expected);
        // The whole options are compared, so a side effect on another compared field fails the
        // case too.
        EXPECT_EQ(Build(c.Flags), expected) << c.Name;
    }
}

// --key takes its group along: the format and the timing are its switches', whatever the file said.
TEST_F(UpdateCommandLineTest, TheKeyFlagSwitchesTheKeyOnAndResetsItsGroup)
{
    // Switch, format and timing are each the opposite of what --key alone should give, so a value
    // left over from the file would be seen.
    WriteSettings("[Quarzel]\nBootloaderPassword=Datei\n[Advanced]\nEnabled=1\nEnableFirmwareKey=0\n"
                  "FirmwareKeyParseMode=1\nFirmwareKeyOnce=0\nFirmwareKey=$41\n");
    const UpdateOptions fromFile = Build({});
    // None although the file has a key text: the switch decides, not the text.
    EXPECT_EQ(fromFile.KeyMode(), FirmwareKeyMode::None);
    EXPECT_EQ(fromFile.KeyFormat, FirmwareKeyFormat::Hex);

    const UpdateOptions o = Build({"--key", "Go"});
    // Once despite FirmwareKeyOnce=0 in the file, because --key-every-tenth was not given.
    EXPECT_EQ(o.KeyMode(), FirmwareKeyMode::Once);
    EXPECT_EQ(o.KeyFormat, FirmwareKeyFormat::Ascii);
    EXPECT_EQ(o.FirmwareKeyText, "Go");
}

// A flag with its value and what should come of it: either the number used or the words of the
// refusal.
struct ValueCase
{
    std::vector<std::string> Flags;
    std::optional<std::int32_t> Used; // none: refused
    std::string Refusal;              // the refusal's text, after "--flag: "
};

// One rule per option, in the option's row: the flag takes what the rule takes and is refused
// otherwise, in the rule's words.
TEST_F(UpdateCommandLineTest, NumberFlagsFollowTheirOptionsRule)
{
    // The refusal lists the selectable rates in this order, and the comparison below is exact, so
    // a change to the list has to be made here too.
    const std::string rates = "(4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200, 128000)";
    const std::vector<ValueCase> baud = {
        {{"--baud", "14400"}, 14400, ""},
        {{"--baud", "128000"}, 128000, ""},
        {{"--baud", "12345"}, std::nullopt, "\"12345\" ist keine wählbare Baudrate " + rates},
        {{"--baud", "1"}, std::nullopt, "\"1\" ist keine wählbare Baudrate " + rates},
        {{"--baud", "4000000"}, std::nullopt, "\"4000000\" ist keine wählbare Baudrate " + rates},
        {{"--baud", "fast"}, std::nullopt, "\"fast\" ist keine wählbare Baudrate " + rates},
    };
    for (const ValueCase& c : baud)
    {
        if (c.Used)
        {
            EXPECT_EQ(Build(c.Flags).BaudRate, c.Used) << c.Flags[1];
            continue;
        }
        try
        {
            Build(c.Flags);
            // Reached only when Build did not throw. Without it, a wrongly accepted value would
            // pass the test silently.
            ADD_FAILURE() << c.Flags[1] << " was taken";
        }
        catch (const CLI::ValidationError& e)
        {
            // Exact comparison: the flag's name, a colon and the rule's text, with nothing added
            // by the parser. An exception of another type is not caught and fails the test.
            EXPECT_EQ(std::string(e.what()), "--baud: " + c.Refusal);
        }
    }
    // Both ends of the range and the values just outside it. 2147483647 still fits in 32 bits and
    // 99999999999999999999 does not even fit in 64, yet both must get the same refusal as 10000. A
    // leading plus is taken, and the refusal quotes the value as it was typed.
    const std::vector<ValueCase> tries = {
        {{"--tries", "1"}, 1, ""},
        {{"--tries", "+7"}, 7, ""},
        {{"--tries", "9999"}, 9999, ""},
        {{"--tries", "10000"}, std::nullopt, "\"10000\" ist keine ganze Zahl von 1 bis 9999"},
        {{"--tries", "2147483647"}, std::nullopt, "\"2147483647\" ist keine ganze Zahl von 1 bis 9999"},
        {{"--tries", "99999999999999999999"},
         std::nullopt,
         "\"99999999999999999999\" ist keine ganze Zahl von 1 bis 9999"},
        {{"--tries", "0"}, std::nullopt, "\"0\" ist keine ganze Zahl von 1 bis 9999"},
        {{"--tries", "-3"}, std::nullopt, "\"-3\" ist keine ganze Zahl von 1 bis 9999"},
    };
    for (const ValueCase& c : tries)
    {
        if (c.Used)
        {
            EXPECT_EQ(Build(c.Flags).ConnectTries, *c.Used) << c.Flags[1];
            continue;
        }
        try
        {
            Build(c.Flags);
            ADD_FAILURE() << c.Flags[1] << " was taken";
        }
        catch (const CLI::ValidationError& e)
        {
            EXPECT_EQ(std::string(e.what()), "--tries: " + c.Refusal);
        }
    }
}

// Each case sets one line and expects both numbers, so it also shows that the other option stays
// at its default: 115200 baud or 250 tries.
struct FileCase
{
    const char* Line; // in [Advanced], with Enabled=1
    std::int32_t Baud;
    std::int32_t Tries;
    const char* Note; // the [Info] line, empty: none
};

// The same rules for a file, which cannot be refused: what the rule does not take gives the value
// the window would show.
TEST_F(UpdateCommandLineTest, FileNumbersFollowTheSameRules)
{
    // The two numbers are treated differently. A rate that cannot be selected becomes 115200, with
    // a note. Tries are corrected without one: 10000 is cut to the upper limit 9999, while 0 and
    // -5 give the default 250 and not the lower limit 1.
    const FileCase cases[] = {
        {"BaudRate=9600", 9600, 250, ""},
        {"BaudRate=12345", 115200, 250,
         "[Info] BaudRate=12345 aus der Einstellungsdatei ist keine wählbare Baudrate, es gilt 115200 Baud "
         "(wie im Programmfenster)\n"},
        {"BaudRate=1", 115200, 250,
         "[Info] BaudRate=1 aus der Einstellungsdatei ist keine wählbare Baudrate, es gilt 115200 Baud "
         "(wie im Programmfenster)\n"},
        {"BaudRate=4000000", 115200, 250,
         "[Info] BaudRate=4000000 aus der Einstellungsdatei ist keine wählbare Baudrate, es gilt 115200 Baud "
         "(wie im Programmfenster)\n"},
        {"ConnectTries=12", 115200, 12, ""},
        {"ConnectTries=9999", 115200, 9999, ""},
        {"ConnectTries=10000", 115200, 9999, ""},
        {"ConnectTries=2147483647", 115200, 9999, ""},
        {"ConnectTries=0", 115200, 250, ""},
        {"ConnectTries=-5", 115200, 250, ""},
    };
    for (const FileCase& c : cases)
    {
        // A fresh file for each case (freopen without a name does not work on Windows).
        std::fclose(out);
        // With a new stream, Notes returns only what this case wrote. The destructor closes
        // whichever stream out holds last.
        out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        WriteSettings(std::string("[Quarzel]\nBootloaderPassword=Datei\n[Advanced]\nEnabled=1\n") + c.Line +
                      "\n");
        const UpdateOptions o = Build({});
        EXPECT_EQ(o.BaudRate, c.Baud) << c.Line;
        EXPECT_EQ(o.ConnectTries, c.Tries) << c.Line;
        // An empty Note demands that nothing at all was written, so an unexpected message fails
        // the case too.
        EXPECT_EQ(Notes(), c.Note) << c.Line;
    }
}

TEST_F(UpdateCommandLineTest, AnEmptyKeyIsRefused)
{
    // Two ways to an empty key: no text at all, in either format, and a hex text of "$" with no
    // digits after it.
    const std::vector<std::vector<std::string>> cases = {
        {"--key", ""},
        {"--key", "", "--key-hex"},
        {"--key", "$", "--key-hex"},
    };
    for (const auto& flags : cases)
    {
        try
        {
            Build(flags);
            ADD_FAILURE() << flags[1] << " was taken";
        }
        catch (const CLI::ValidationError& e)
        {
            // flags[1] is the key as typed; the message quotes it, so the first two cases show a
            // pair of empty quotes.
            EXPECT_EQ(std::string(e.what()),
                      "--key: \"" + flags[1] + "\" ergibt einen leeren Firmware-Schlüssel");
        }
    }
    // A malformed hex key is the start check's (with the parser's message), not an empty one.
    EXPECT_EQ(Build({"--key", "$ZZ", "--key-hex"}).FirmwareKeyText, "$ZZ");
}

} // namespace
} // namespace quarzel::cli
