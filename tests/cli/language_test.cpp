// quarzel-cli speaks the language of the run: status lines, information lines and the update log,
// usage errors, the help, port and file errors, hints and the factory summary.
#include "tests/support/child_process.h"
#include "tests/support/devsim_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <vector>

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
        EXPECT_NE(out.find("Upload started (app.hex, 32 bytes)\nOpening COM port #"), std::string::npos)
            << out;
        EXPECT_NE(out.find("\nConnected: two-wire mode, 1 attempt\n"), std::string::npos) << out;
        EXPECT_NE(out.find("\n[Info] Firmware update finished successfully!\n"), std::string::npos) << out;
        EXPECT_EQ(log.rfind("Upload started (app.hex, 32 bytes)\r\nOpening COM port #", 0), 0u) << log;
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

// What a run prints must be of its language only. German markers in English output: the umlauts and
// ß, and short words that every German sentence of ours is made of, matched as whole words with
// their case (German nouns are capitalised; "Byte" is the German unit, English says "bytes").
// English markers in German output: words no German text of ours uses, matched whole and in any
// case. Neither list holds a word of an option name ("--no-verify", "--help"), a command or of
// the test's own names (files, devices), and the inputs are chosen so that no text of the system
// (strerror) is printed, so a marker found is a sentence of ours in the wrong language.
const std::vector<std::string> Umlauts = {"ä", "ö", "ü", "ß", "Ä", "Ö", "Ü"};
const std::set<std::string> GermanWords = {
    "nicht",          "Datei",        "wurde",    "Verbindung", "Verbindungsaufbau",
    "Fehler",         "oder",         "und",      "ist",        "kein",
    "keine",          "Keine",        "fehlt",    "Hinweis",    "Aufruf",
    "Optionen",       "Befehl",       "Befehle",  "Argumente",  "Strg",
    "Byte",           "mit",          "wird",     "von",        "zu",
    "Bitte",          "Ergebnis",     "Zeit",     "Meldung",    "Erfolgreich",
    "Fehlgeschlagen", "Unterbrochen", "Baudrate", "gestartet",  "Versuch",
    "Programmieren",  "Programmiere", "Sprache",  "Warte",      "PFLICHT",
    "ZAHL",           "DATEI",        "weder",    "noch"};
const std::set<std::string> EnglishWords = {
    "the",        "not",        "could",    "failed",     "usage",       "options",    "error",
    "is",         "of",         "and",      "or",         "to",          "with",       "missing",
    "unexpected", "only",       "allowed",  "value",      "interrupted", "connecting", "programming",
    "verifying",  "ctrl",       "required", "arguments",  "commands",    "print",      "please",
    "device",     "connection", "result",   "message",    "succeeded",   "waiting",    "found",
    "file",       "neither",    "nor",      "selectable", "started"};

// Runs of letters; any byte of a multi-byte character counts as a letter, so "Gerät" is one word.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : text)
    {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u) || u >= 0x80)
        {
            word += c;
            continue;
        }
        if (!word.empty())
            words.push_back(word);
        word.clear();
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

std::string Lower(std::string word)
{
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return word;
}

// The markers of the other language found in a run's output, empty when there are none.
std::vector<std::string> ForeignMarkers(const std::string& out, bool english)
{
    std::vector<std::string> found;
    if (english)
        for (const std::string& umlaut : Umlauts)
            if (out.find(umlaut) != std::string::npos)
                found.push_back(umlaut);
    for (const std::string& word : Words(out))
        if (english ? GermanWords.count(word) != 0 : EnglishWords.count(Lower(word)) != 0)
            found.push_back(word);
    return found;
}

TEST(CliLanguageMarkers, FindSentencesOfTheOtherLanguageOnly)
{
    // The check itself: each list finds the other language and passes its own.
    EXPECT_EQ(ForeignMarkers("Port nicht vorhanden (/dev/x)", true), std::vector<std::string>{"nicht"});
    EXPECT_EQ(ForeignMarkers("Gerät", true), std::vector<std::string>{"ä"});
    EXPECT_EQ(ForeignMarkers("The port could not be opened.", false),
              (std::vector<std::string>{"The", "could", "not"}));
    EXPECT_TRUE(ForeignMarkers("No such port (/tmp/app.hex) --no-verify --help", true).empty());
    EXPECT_TRUE(ForeignMarkers("Aufruf mit --help zeigt alle Optionen. Update --no-verify", false).empty());
}

enum class Devices
{
    None,
    Silent,       // a device that never answers
    TwoAnswering, // two that update
};

struct MustShowCase
{
    const char* Name;
    Devices Device;
    // Arguments after the command name; {hex}, {bad}, {missing}, {nothing}, {port}, {port2} are
    // replaced by a good and a bad firmware file, a file and a port that do not exist, and the devices.
    std::string Args;
    bool Interrupt; // SIGINT once the connection is being made
    int Exit;
    const char* English; // a text of the run in each language
    const char* German;
};

void PrintTo(const MustShowCase& c, std::ostream* out)
{
    *out << c.Name;
}

std::string Replaced(std::string text, const std::string& name, const std::string& value)
{
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text + " ")
    {
        if (c != ' ')
            part += c;
        else if (!part.empty())
            parts.push_back(part), part.clear();
    }
    return parts;
}

class CliMustShow : public ::testing::TestWithParam<std::tuple<MustShowCase, std::string>>
{
};

TEST_P(CliMustShow, OnlyTheLanguageOfTheRun)
{
    const auto& [c, lang] = GetParam();
    const bool english = lang == "en";
    test::TempDir folder;
    const std::string hex = folder
                                .Write("app.hex", ":10000000000102030405060708090A0B0C0D0E0F78\n"
                                                  ":10001000101112131415161718191A1B1C1D1E1F68\n"
                                                  ":00000001FF\n")
                                .string();
    const std::string bad =
        folder.Write("bad.hex", ":10000000000102030405060708090A0B0C0D0E0F00\n:00000001FF\n");
    std::vector<std::unique_ptr<test::DevsimProcess>> devices;
    if (c.Device == Devices::Silent)
        devices.push_back(
            std::make_unique<test::DevsimProcess>(std::vector<std::string>{"--power-on-after", "600000"}));
    for (int i = 0; c.Device == Devices::TwoAnswering && i < 2; ++i)
        devices.push_back(
            std::make_unique<test::DevsimProcess>(std::vector<std::string>{"--flash-size", "32768"}));
    std::string args = Replaced(c.Args, "{hex}", hex);
    args = Replaced(args, "{bad}", bad);
    args = Replaced(args, "{missing}", folder.File("absent.hex"));
    args = Replaced(args, "{nothing}", "/dev/ttyQuarzelNothing");
    if (!devices.empty())
        args = Replaced(args, "{port}", devices[0]->Port());
    if (devices.size() > 1)
        args = Replaced(args, "{port2}", devices[1]->Port());

    std::vector<std::string> argv = {QUARZEL_CLI_EXE, "--lang", lang};
    for (const std::string& arg : Split(args))
        argv.push_back(arg);
    test::ChildProcess cli(argv, test::ChildProcess::Output::Pipe);
    if (c.Interrupt)
    {
        ASSERT_TRUE(cli.WaitFor(english ? "Connecting..." : "Verbindungsaufbau...", 30000)) << cli.Text();
        ASSERT_TRUE(cli.WaitUntilCaught(SIGINT, 10000));
        cli.Signal(SIGINT);
    }
    const int code = cli.Wait(120000);
    const std::string& out = cli.Text();

    EXPECT_EQ(code, c.Exit) << out;
    EXPECT_NE(out.find(english ? c.English : c.German), std::string::npos) << out;
    EXPECT_EQ(ForeignMarkers(out, english), std::vector<std::string>{}) << out;
}

const MustShowCase MustShowCases[] = {
    {"BadPortValue", Devices::None, "update --port COM0 {hex}", false, 2,
     "--port: \"COM0\" is neither a COM port", "--port: \"COM0\" ist weder ein COM-Port"},
    {"MissingPort", Devices::None, "update --port {nothing} {hex}", false, 1, "\nNo such port\n",
     "\nPort nicht vorhanden\n"},
    {"BadBaud", Devices::None, "update --port /dev/null --baud fast {hex}", false, 2,
     "\"fast\" is not a selectable baud rate", "\"fast\" ist keine wählbare Baudrate"},
    {"BadFirmware", Devices::None, "update --port /dev/null {bad}", false, 2,
     "Invalid record checksum (line 1)", "Record-Prüfsumme üngültig (Zeile 1)"},
    {"MissingFirmware", Devices::None, "update --port /dev/null {missing}", false, 2,
     "\nFile not found: ", "\nDatei nicht gefunden: "},
    {"NoFirmwareGiven", Devices::None, "update --port /dev/null", false, 2, "no firmware file given",
     "keine Firmware-Datei angegeben"},
    {"ValueMissing", Devices::None, "update --tries", false, 2, "--tries: value missing\nRun with --help",
     "--tries: Wert fehlt\nAufruf mit --help"},
    {"UnexpectedArgument", Devices::None, "check {hex} --bogus", false, 2, "Unexpected argument: --bogus",
     "Unerwartete Angabe: --bogus"},
    {"SilentDevice", Devices::Silent, "update --port {port} --tries 2 {hex}", false, 1,
     "Note: the device did not answer", "Hinweis: Vom Gerät kam keine Antwort"},
    {"Interrupted", Devices::Silent, "update --port {port} {hex}", true, 130,
     "Update interrupted by SIGINT: the device's firmware is unchanged.",
     "Update durch SIGINT unterbrochen: Die Firmware des Geräts ist unverändert."},
    {"Help", Devices::None, "--help", false, 0, "\nUsage: quarzel-cli [OPTIONS] COMMAND\n",
     "\nAufruf: quarzel-cli [OPTIONEN] BEFEHL\n"},
    {"UpdateHelp", Devices::None, "update --help", false, 0, "\nOptions:\n  -h,--help ",
     "\nOptionen:\n  -h,--help "},
    {"FactorySummary", Devices::TwoAnswering, "update --port {port} --port {port2} --no-log {hex}", false, 0,
     "  Result  Bytes  ", "  Ergebnis  Bytes  "},
};

INSTANTIATE_TEST_SUITE_P(Runs, CliMustShow,
                         ::testing::Combine(::testing::ValuesIn(MustShowCases),
                                            ::testing::Values("en", "de")),
                         [](const ::testing::TestParamInfo<std::tuple<MustShowCase, std::string>>& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param);
                         });

} // namespace
} // namespace quarzel
