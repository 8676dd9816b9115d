/*
 * Runs the built quarzel-cli through the system shell and compares its exit code, standard output
 * and standard error with the expected texts, in German and partly in English. Each test owns a
 * temporary folder; RunCli redirects both streams into two files there and reads them back, so a
 * later run in the same folder replaces the earlier output. The cases keep exit code 1, for a
 * firmware file or dump that cannot be used, apart from 2, for a wrong command line. The expected
 * dump bytes and message list come from the loader and the catalogue, called directly in the test
 * process.
 */
#include "i18n/catalogue.h"
#include "i18n/catalogue_table.h"
#include "platform/version_info.h"
#include "tools/hex_loader.h"
#include "tests/tools/hex_records.h"
#include "tests/tools/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace quarzel
{
namespace
{

using test::TempDir;
using test::Utf8;

struct Result
{
    int exitCode;
    std::string out;
    std::string err;
};

// Keeps an argument with blanks in one piece for the shell. Nothing inside is escaped, so the text
// must not hold a double quote itself.
std::string Quote(const std::string& s)
{
    return "\"" + s + "\"";
}

// Drops every carriage return, so that one expected text ending in \n fits output written with
// either line ending.
std::string WithoutCr(std::string text)
{
    std::erase(text, '\r');
    return text;
}

// Runs quarzel-cli with the arguments (each quoted) and collects its exit code and output.
Result RunCli(const TempDir& dir, const std::vector<std::string>& args)
{
    const auto out = dir.Path() / "stdout.txt";
    const auto err = dir.Path() / "stderr.txt";
    std::string command = Quote(Utf8(test::BuildPath(QUARZEL_CLI_EXE)));
    for (const auto& a : args)
        command += " " + Quote(a);
    command += " >" + Quote(Utf8(out)) + " 2>" + Quote(Utf8(err));
#ifdef _WIN32
    // cmd.exe strips one pair of outer quotes; the wide call keeps UTF-8 file names intact.
    const std::string quoted = Quote(command);
    // The bytes are UTF-8; going through std::u8string makes path decode them as such and not with
    // the ANSI code page.
    const std::wstring wide = std::filesystem::path(std::u8string(quoted.begin(), quoted.end())).wstring();
    const int exitCode = _wsystem(wide.c_str());
#else
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, so the code has to be extracted. A
    // shell that was ended by a signal gives -1, which no test expects.
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return {exitCode, WithoutCr(test::ReadBinary(out)), WithoutCr(test::ReadBinary(err))};
}

std::string Example(const char* name)
{
    return Utf8(test::SourceFile(std::string("examples/") + name + "/" + name + ".hex"));
}

TEST(CliCheck, ReportsImageSize)
{
    TempDir dir;
    // The first figure is rounded for the larger image only: 131119 is 128 * 1024 + 47 and shows
    // as 128kiB, while 520 stays in bytes.
    const struct
    {
        const char* example;
        const char* line;
    } cases[] = {
        {"blink", "Firmware OK: 520 Byte (520 Byte)\n"},
        {"far_table", "Firmware OK: 128kiB (131119 Byte)\n"},
    };
    for (const auto& c : cases)
    {
        const Result r = RunCli(dir, {"check", Example(c.example)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.line);
        EXPECT_EQ(r.err, "");
    }
}

TEST(CliCheck, DumpWritesUsedPartOfImage)
{
    TempDir dir;
    const auto image = dir.Path() / "image.bin";
    const Result r = RunCli(dir, {"check", Example("far_table"), "--dump", Utf8(image)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Firmware OK: 128kiB (131119 Byte)\nAbbild gespeichert: " + Utf8(image) + "\n");

    // The buffer is twice as large as 128 kiB, so a dump of the whole buffer instead of the used
    // 131119 bytes would be noticed by the size check.
    MemoryBuffer memory(262144, true);
    LoadHexFile(Example("far_table"), memory, true);
    const std::string dumped = test::ReadBinary(image);
    // Has to hold before the comparison, which takes its length from the dump and would read past
    // the buffer if the dump were longer.
    ASSERT_EQ(dumped.size(), 131119u);
    // char may be signed: the byte FF would be -1 on one side and 255 on the other, so the cast
    // comes first.
    EXPECT_TRUE(std::equal(dumped.begin(), dumped.end(), memory.Data.begin(),
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

TEST(CliCheck, LoaderFaultsGoToStderrWithExitCode1)
{
    TempDir dir;
    const auto bad = dir.Write("bad.hex", test::HexRecord(0, 0, {1, 2}) + "\r\n:0300300002337A1F\r\n");
    // The literal is split because a hex escape takes in every hex digit after it, and the b and e
    // of "ber" are such digits. The file holds just an empty line, which is no record.
    const auto umlaut = dir.Write("\xC3\xBC"
                                  "ber.hex",
                                  "\r\n");
    const struct
    {
        std::string file;
        std::string message;
    } cases[] = {
        {Utf8(bad), "Record-Prüfsumme üngültig (Zeile 2)\n"},
        {Utf8(umlaut), "Ungültiges Dateiformat (kein Intel-Hex Record, Zeile 1)\n"},
        {Utf8(dir.Path() / "missing.hex"), "Datei nicht gefunden\n"},
        {Utf8(dir.Path()), "Datei nicht gefunden\n"},
    };
    for (const auto& c : cases)
    {
        // A dump is requested in each case, so that the last check can show that a failed load
        // leaves no file behind.
        const Result r = RunCli(dir, {"check", c.file, "--dump", Utf8(dir.Path() / "never.bin")});
        EXPECT_EQ(r.exitCode, 1) << c.file;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "never.bin"));
    }
}

TEST(CliCheck, UnwritableDumpFails)
{
    TempDir dir;
    // The target is the temporary folder itself: it exists, but even root cannot open it as a file
    // for writing.
    const Result r = RunCli(dir, {"check", Example("blink"), "--dump", Utf8(dir.Path())});
    EXPECT_EQ(r.exitCode, 1);
    // The system's reason follows in parentheses.
    const std::string head = "Datei \"" + Utf8(dir.Path()) + "\" kann nicht geschrieben werden (";
    EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
    // The closing parenthesis and the newline take two characters after head, so this asks for a
    // reason of at least two.
    EXPECT_GT(r.err.size(), head.size() + 3) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 2), ")\n") << r.err;
}

TEST(Cli, BadUsageExitsWith2)
{
    TempDir dir;
    // In order: no command, an unknown command, no file, an unknown option, a second file, and an
    // argument for a command that takes none.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"check"},
        {"check", Example("blink"), "--bogus"},
        {"check", "a.hex", "b.hex"},
        {"messages", "extra"},
    };
    for (const auto& args : cases)
    {
        const Result r = RunCli(dir, args);
        EXPECT_EQ(r.exitCode, 2) << (args.empty() ? "(none)" : args[0]);
        EXPECT_NE(r.err, "");
    }
}

// Built from the kind of CLI11's error and the parsed command line, in the language of the run.
TEST(Cli, UsageErrorsInEachLanguage)
{
    TempDir dir;
    const std::string hex = Example("blink");
    const struct
    {
        std::vector<std::string> args;
        std::string german;
        std::string english;
    } cases[] = {
        {{},
         "Befehl fehlt (check, update, ports, messages oder package)\n",
         "Command missing (check, update, ports, messages or package)\n"},
        {{"check"}, "FIRMWARE fehlt\n", "FIRMWARE is missing\n"},
        {{"check", hex, "--bogus"}, "Unerwartete Angabe: --bogus\n", "Unexpected argument: --bogus\n"},
        {{"update", "--tries"}, "--tries: Wert fehlt\n", "--tries: value missing\n"},
        {{"update", "--tries", "5", "--tries", "6", hex},
         "--tries: nur einmal erlaubt\n",
         "--tries: allowed only once\n"},
        {{"update", "--key-hex", hex},
         "--key-hex nur zusammen mit --key\n",
         "--key-hex only together with --key\n"},
        {{"update", "--json=maybe", hex}, "--json: ungültiger Wert\n", "--json: invalid value\n"},
    };
    for (const auto& c : cases)
    {
        // Without --lang the messages are German. The second run puts --lang en before the same
        // arguments, so only the language differs.
        const Result german = RunCli(dir, c.args);
        EXPECT_EQ(german.exitCode, 2);
        EXPECT_EQ(german.err, c.german + "Aufruf mit --help zeigt alle Optionen.\n");
        std::vector<std::string> args = {"--lang", "en"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result english = RunCli(dir, args);
        EXPECT_EQ(english.exitCode, 2);
        EXPECT_EQ(english.err, c.english + "Run with --help to see all options.\n");
    }
    // A --lang after the mistake still counts: the message is written once the line is read.
    const Result late = RunCli(dir, {"update", "--tries", "5", "--tries", "6", hex, "--lang", "en"});
    EXPECT_EQ(late.err, "--tries: allowed only once\nRun with --help to see all options.\n");
}

TEST(Cli, HelpAndVersion)
{
    TempDir dir;
    const Result version = RunCli(dir, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string(version::ProductName) + " " + version::ProductVersion + "\n");

    const Result help = RunCli(dir, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("check"), std::string::npos);
    EXPECT_NE(help.out.find("messages"), std::string::npos);
}

TEST(CliMessages, ListsEveryCatalogueEntry)
{
    TempDir dir;
    const Result r = RunCli(dir, {"messages"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::string expected;
    for (const auto& e : i18n::DefaultCatalogue())
        expected += std::string(e.name) + "\t" + e.text + "\n";
    EXPECT_EQ(r.out, expected);
    // These are written out because expected is built from the catalogue as well: an entry lost or
    // changed there would alter both sides alike and pass the comparison above.
    for (const char* line : {"i18n.rsidle\t",
                             "tools.rserrnoeof\tFirmware-Datei enthält keine Endmarkierung (%d Zeilen "
                             "verarbeitet)\n",
                             "protocol.rserrnoack\tAbschluss der Übertragung nicht bestätigt\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

} // namespace
} // namespace quarzel
