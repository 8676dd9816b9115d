// The options of a command-line run: the settings file first, the flags over it.
#include "cli/update_arguments.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace quarzel::cli
{
namespace
{

// One flag described twice: as the field it sets in the arguments and as the change it should make
// to the finished options.
struct FlagCase
{
    const char* Name;
    std::function<void(UpdateArguments&)> Flags;
    std::function<void(UpdateOptions&)> Changes; // to the options of the file alone
};

class UpdateArgumentsTest : public ::testing::Test
{
  protected:
    UpdateArgumentsTest() : out(std::tmpfile())
    {
        // The switches are set opposite to what the flags ask for (ToggleDTR=1 against --no-dtr,
        // InvertCom=0 against --invert), so that each of those flags has something to change. The
        // temporary stream is closed at the end of the statement, so the file is complete before
        // Build reads it.
        std::ofstream(folder.File("set.ini")) << "[Quarzel]\nComPort=9\nBootloaderPassword=Datei\n"
                                                 "[Advanced]\nEnabled=1\nBaudRate=9600\nConnectTries=12\n"
                                                 "ToggleDTR=1\nInvertCom=0\nSaveLog=1\nProgramVerify=1\n"
                                                 "EnableFirmwareKey=1\nFirmwareKey=abc\n";
        arguments.settings = folder.File("set.ini");
        arguments.firmware = folder.File("fw.hex");
    }
    ~UpdateArgumentsTest() override { std::fclose(out); }

    UpdateOptions Build(const UpdateArguments& a)
    {
        // BuildOptions needs a string to fill here; these tests look only at the options it
        // returns.
        std::string firmware;
        return BuildOptions(a, "COM5", false, firmware, out);
    }

    test::TempDir folder;
    std::FILE* out;
    UpdateArguments arguments;
};

TEST_F(UpdateArgumentsTest, TheFileGivesTheOptionsWithoutFlags)
{
    const UpdateOptions o = Build(arguments);
    // The file says ComPort=9, but Build passes "COM5": the port handed over wins.
    EXPECT_EQ(o.ComPort, 5);
    EXPECT_EQ(o.BaudRate, 9600);
    EXPECT_EQ(o.ConnectTries, 12);
    EXPECT_EQ(o.Password, "Datei");
    EXPECT_TRUE(o.ToggleDTR);
    // The file switches the key on and has no FirmwareKeyOnce line, so Once is the default.
    EXPECT_EQ(o.KeyMode(), FirmwareKeyMode::Once);
    EXPECT_EQ(o.FirmwareKeyText, "abc");
    EXPECT_EQ(o.FirmwareFilename, folder.File("fw.hex"));
    // Nothing asked, the image loaded once before the run.
    EXPECT_TRUE(o.AdvancedMode);
    EXPECT_TRUE(o.HideMessages);
    EXPECT_FALSE(o.ReloadFile);
}

TEST_F(UpdateArgumentsTest, EachFlagChangesItsOptionAndNoOther)
{
    // The baseline holds what the file alone gives, so each case states only its difference from
    // it.
    const UpdateOptions fromFile = Build(arguments);
    const std::vector<FlagCase> cases = {
        {"--baud", [](UpdateArguments& a) { a.baud = 57600; }, [](UpdateOptions& o) { o.BaudRate = 57600; }},
        {"--tries", [](UpdateArguments& a) { a.tries = 3; }, [](UpdateOptions& o) { o.ConnectTries = 3; }},
        {"--password", [](UpdateArguments& a) { a.password = "Flag"; },
         [](UpdateOptions& o) { o.Password = "Flag"; }},
        {"--no-dtr", [](UpdateArguments& a) { a.noDtr = true; },
         [](UpdateOptions& o) { o.ToggleDTR = false; }},
        {"--invert", [](UpdateArguments& a) { a.invert = true; },
         [](UpdateOptions& o) { o.InvertCom = true; }},
        {"--no-log", [](UpdateArguments& a) { a.noLog = true; }, [](UpdateOptions& o) { o.SaveLog = false; }},
        {"--no-verify", [](UpdateArguments& a) { a.noVerify = true; },
         [](UpdateOptions& o) { o.ProgramVerify = false; }},
        {"--key --key-hex --key-every-tenth",
         [](UpdateArguments& a)
         {
             // The key stays the text as typed in the options; only the format says that it is to
             // be read as hex.
             a.key = "$48$69";
             a.keyHex = true;
             a.keyEveryTenth = true;
         },
         [](UpdateOptions& o)
         {
             o.FirmwareKeyText = "$48$69";
             o.KeyFormat = FirmwareKeyFormat::Hex;
             o.FirmwareKeyOnce = false;
         }},
    };
    for (const FlagCase& c : cases)
    {
        // Each case starts from a fresh copy, otherwise the flags of earlier cases would add up.
        UpdateArguments a = arguments;
        c.Flags(a);
        UpdateOptions expected = fromFile;
        c.Changes(expected);
        // Comparing the options as a whole is what proves "no other": a flag that also touched a
        // second compared field would fail here.
        EXPECT_EQ(Build(a), expected) << c.Name;
    }
}

} // namespace
} // namespace quarzel::cli
