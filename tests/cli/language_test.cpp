// quarzel-cli speaks the language of the run: status lines, information lines and the update log.
#include "tests/support/read_file.h"
#include "tests/support/devsim_process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace quarzel
{
namespace
{

struct LanguageCase
{
    const char* what;
    std::string environment; // assignments before the program, e.g. "LANG=en_US.UTF-8"
    std::string options;     // before the command
    bool english;
};

class CliLanguage : public ::testing::TestWithParam<LanguageCase>
{
};

// Runs quarzel-cli with the language variables of the case only (the test run's own are removed).
std::string RunCli(const LanguageCase& c, const std::string& args, int& code)
{
    const std::string command = "env -u QUARZEL_LANG -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG " +
                                c.environment + " " + QUARZEL_CLI_EXE + " " + c.options + " " + args +
                                " 2>&1";
    const test::CommandResult result = test::RunCommand(command);
    code = result.Code;
    return result.Output;
}

TEST_P(CliLanguage, StatusLinesAndLogFollowTheLanguage)
{
    const LanguageCase& c = GetParam();
    test::TempDir folder;
    const std::string hex = folder
                                .Write("app.hex", ":10000000000102030405060708090A0B0C0D0E0F78\n"
                                                  ":10001000101112131415161718191A1B1C1D1E1F68\n"
                                                  ":00000001FF\n")
                                .string();
    test::DevsimProcess devsim({"--flash-size", "32768"});
    int code = -1;
    const std::string out = RunCli(c, "update --port " + devsim.Port() + " --tries 5 " + hex, code);
    EXPECT_EQ(code, 0) << c.what << "\n" << out;
    const std::string log = test::ReadFile(hex + "_UpdateLog.txt");
    if (c.english)
    {
        EXPECT_NE(out.find("Upload started (app.hex, 32 Byte)\nOpening COM port #"), std::string::npos)
            << out;
        EXPECT_NE(out.find("\nConnected: two-wire mode, 1 attempt\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\n[Info] Firmware update finished successfully!\n"), std::string::npos) << out;
        EXPECT_EQ(log.rfind("Upload started (app.hex, 32 Byte)\r\nOpening COM port #", 0), 0u) << log;
        EXPECT_NE(log.find("\r\nTotal time: "), std::string::npos) << log;
        EXPECT_EQ(log.find("Gesamtdauer"), std::string::npos) << log;
    }
    else
    {
        EXPECT_NE(out.find("Upload gestartet (app.hex, 32 Byte)\nCOM-Port #"), std::string::npos) << out;
        EXPECT_NE(out.find("\nVerbunden: 2-Draht-Modus, 1 Versuch\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\n[Info] Firmware-Update erfolgreich beendet!\n"), std::string::npos) << out;
        EXPECT_EQ(log.rfind("Upload gestartet (app.hex, 32 Byte)\r\nCOM-Port #", 0), 0u) << log;
        EXPECT_NE(log.find("\r\nGesamtdauer: "), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CliLanguage,
    ::testing::Values(
        LanguageCase{"English system", "LANG=en_US.UTF-8", "", true},
        LanguageCase{"German system", "LANG=de_DE.UTF-8", "", false},
        LanguageCase{"unknown language", "LANG=fr_FR.UTF-8", "", false},
        LanguageCase{"no language (C locale)", "LANG=C.UTF-8", "", false},
        LanguageCase{"LANGUAGE before LANG", "LANGUAGE=en LANG=de_DE.UTF-8", "", true},
        LanguageCase{"QUARZEL_LANG over the system", "QUARZEL_LANG=en LANG=de_DE.UTF-8", "", true},
        LanguageCase{"--lang over QUARZEL_LANG", "QUARZEL_LANG=en LANG=en_US.UTF-8", "--lang de", false},
        LanguageCase{"--lang en", "LANG=de_DE.UTF-8", "--lang en", true}));

TEST(CliLanguageOption, AfterTheCommandAndRefusingOtherLanguages)
{
    int code = -1;
    const LanguageCase plain{"", "LANG=de_DE.UTF-8", "", false};
    std::string out = RunCli(plain, "messages --lang en", code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(out.find("i18n.rsidle\tNothing to do!\n"), std::string::npos) << out;
    out = RunCli(plain, "--lang fr messages", code);
    EXPECT_EQ(code, 2) << out;
    EXPECT_EQ(out.find("rsidle"), std::string::npos) << out;
}

// A user-made translation whose placeholders differ from the German text: that text is refused at
// load with an information line and the German one used, so the message still comes out whole.
TEST(CliTranslation, TextWithOtherPlaceholdersIsRefusedAtLoad)
{
    test::TempDir folder;
    std::filesystem::create_directories(folder.File("bin/translations"));
    std::filesystem::copy_file(QUARZEL_CLI_EXE, folder.File("bin/quarzel-cli"));
    folder.Write("bin/translations/quarzel_xx.tsv", "tools.rserrrecordchecksum\tBad checksum in line %s\n"
                                                    "tools.rsportusbdevice\tUSB device %s\n");
    const std::string hex =
        folder.Write("bad.hex", ":10000000000102030405060708090A0B0C0D0E0F00\n:00000001FF\n");
    const test::CommandResult result =
        test::RunCommand("env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG QUARZEL_LANG=xx '" +
                         folder.File("bin/quarzel-cli") + "' check '" + hex + "' 2>&1");
    EXPECT_EQ(result.Code, 1) << result.Output;
    EXPECT_NE(result.Output.find("[Info] Übersetzung von tools.rserrrecordchecksum nicht übernommen: Die "
                                 "Platzhalter passen nicht zum deutschen Text.\n"),
              std::string::npos)
        << result.Output;
    EXPECT_EQ(result.Output.find("rsportusbdevice"), std::string::npos) << "a matching text is taken\n"
                                                                        << result.Output;
    EXPECT_NE(result.Output.find("Record-Prüfsumme üngültig (Zeile 1)"), std::string::npos) << result.Output;
}

} // namespace
} // namespace quarzel
