/*
 * Runs quarzel-cli as a child process and checks the update packages it makes, its messages and
 * its exit codes. The fixture lays out a work folder in a temporary directory, RunCli passes an
 * argument list through the shell, and the finished zip is read back and compared entry by entry.
 * A table of bad inputs alters that folder or the arguments before the same call and expects the
 * output folder to stay as it was. The last test unpacks a package, damages its firmware and has
 * the update command judge it. Files and arguments must be ready before RunCli, because the tool
 * sees nothing else of the test.
 */
#include "update/package_firmware_check.h"
#include "update/settings_file.h"

#include "tests/package/zip_reader.h"
#include "tests/tools/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace quarzel
{
namespace
{

namespace fs = std::filesystem;
using test::Utf8;

// What one run left behind. ExitCode is -1 on Linux if the process did not exit by itself; both
// texts are free of carriage returns.
struct Result
{
    int ExitCode;
    std::string Out;
    std::string Err;
};

// Keeps paths with spaces together in the shell. Nothing inside is escaped, so the arguments must
// not contain double quotes themselves.
std::string Quote(const std::string& s)
{
    return "\"" + s + "\"";
}

// quarzel-cli with the arguments, its output collected beside the work folder.
Result RunCli(const fs::path& dir, const std::vector<std::string>& args)
{
    const auto out = dir / "stdout.txt";
    const auto err = dir / "stderr.txt";
    std::string command = Quote(Utf8(test::BuildPath(QUARZEL_CLI_EXE)));
    for (const auto& a : args)
        command += " " + Quote(a);
    command += " >" + Quote(Utf8(out)) + " 2>" + Quote(Utf8(err));
#ifdef _WIN32
    // cmd removes the first and the last quote of a line with several quoted parts, so the whole
    // command gets one more pair for it to take away.
    const std::string quoted = Quote(command);
    // The bytes are UTF-8. Going through u8string and path turns them into a wide string, so a
    // name such as Geräte-Update.zip arrives whatever the code page is.
    const std::wstring wide = fs::path(std::u8string(quoted.begin(), quoted.end())).wstring();
    const int exitCode = _wsystem(wide.c_str());
#else
    const int status = std::system(command.c_str());
    // system() returns a wait status, not the exit code: on Linux exit code 2 comes back as 512
    // and has to be unpacked first.
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    Result r{exitCode, test::ReadBinary(out), test::ReadBinary(err)};
    // Windows ends the lines with \r\n. Without the \r the expected texts can be written with \n
    // for both systems.
    std::erase(r.Out, '\r');
    std::erase(r.Err, '\r');
    // Removed after reading, so that neither file is left in the work folder for the next run.
    fs::remove(out);
    fs::remove(err);
    return r;
}

// A device maker's work folder: an unpacked Windows folder with what the maker's own runs left in
// it, the maker's settings and firmware, and an empty folder for the packages.
class PackageCommand : public ::testing::Test
{
  public:
    PackageCommand()
    {
        // Each file's content names the file, so two entries with exchanged data would show in the
        // comparison.
        for (const char* name : ProgramFiles)
            test::WriteFileWithFolders(Folder() / name, std::string("Inhalt von ") + name);
        // None of these may reach the package. Quarzel.ini is the delicate one: the package has a
        // file of that name too, but it must be the generated one.
        for (const char* name : {"Quarzel.ini", "alt.hex", "blink.hex_UpdateLog.txt",
                                 "blink.hex_UpdateLog.txt.lock", "update.log", "alt.zip"})
            test::WriteFileWithFolders(Folder() / name, "vom Hersteller");
        firmware = test::ReadBinary(test::SourceFile("examples/blink/blink.hex"));
        test::WriteFileWithFolders(Hex(), firmware);
        // The firmware is given with an absolute path of the maker's machine, which would lead
        // nowhere on the user's; the package must keep only the file name.
        test::WriteFileWithFolders(
            Settings(), "[Quarzel]\nBootloaderPassword=Geheim\nFirmwareFilename=C:\\Arbeit\\blink.hex\n"
                        "[PaketMode]\nEnabled=1\nMiniGUI=1\n");
        // Empty at the start, so listing it after a run shows exactly what the run created.
        fs::create_directories(Out());
    }

    static constexpr const char* ProgramFiles[] = {"LICENSES/Qt.txt",
                                                   "LIESMICH.txt",
                                                   "Qt6Core.dll",
                                                   "platforms/qwindows.dll",
                                                   "quarzel-cli.exe",
                                                   "quarzel.exe",
                                                   "translations/quarzel_en.tsv"};

    fs::path Folder() const { return dir.Path() / "quarzel-1.0.0-win64"; }
    fs::path Hex() const { return dir.Path() / "blink.hex"; }
    fs::path Settings() const { return dir.Path() / "Paket.ini"; }
    fs::path Out() const { return dir.Path() / "pakete"; }
    // A name beyond ASCII: the zip's folder gets it, marked as UTF-8.
    fs::path Zip() const { return Out() / fs::path(u8"Geräte-Update.zip"); }

    std::vector<std::string> Arguments(const fs::path& zip) const
    {
        // The order matters to one of the bad inputs, which erases elements 5 and 6, the option
        // --program-folder and its value, by position.
        return {"package",          "--settings",   Utf8(Settings()), "--firmware", Utf8(Hex()),
                "--program-folder", Utf8(Folder()), "--out",          Utf8(zip)};
    }

    // Public like the rest of the fixture, because the functions in the table of bad inputs work
    // on it from outside the class.
    test::TempDir dir;
    std::string firmware;
};

TEST_F(PackageCommand, ZipHoldsTheProgramThePackageConfigurationAndTheFirmware)
{
    const Result r = RunCli(dir.Path(), Arguments(Zip()));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const std::vector<test::ZipEntry> entries = test::ReadZip(test::ReadBinary(Zip()));

    std::map<std::string, std::string> files;
    for (const auto& e : entries)
        files[e.Name] = e.Data;
    std::map<std::string, std::string> expected;
    const std::string top = "Geräte-Update/";
    for (const char* name : ProgramFiles)
        expected[top + name] = std::string("Inhalt von ") + name;
    expected[top + "blink.hex"] = firmware;
    // The generated configuration is taken over as it came, so the comparison covers the other
    // contents and the set of names; its own content is checked below. If it were missing, the
    // access would add an empty entry to both maps, and the count of entries would reveal it.
    expected[top + "Quarzel.ini"] = files[top + "Quarzel.ini"];
    EXPECT_EQ(files, expected);
    // A map keeps one entry per name and would hide a name stored twice, so the list itself is
    // counted.
    EXPECT_EQ(entries.size(), expected.size()) << "an entry twice";

    // The maker's settings as a package configuration of this firmware, lines as on Windows.
    const std::string ini = files[top + "Quarzel.ini"];
    EXPECT_NE(ini.find("\r\n"), std::string::npos);
    const SettingsFile package = ParseSettingsText(ini);
    EXPECT_TRUE(package.PackageEnabled);
    EXPECT_TRUE(package.MiniGUI);
    EXPECT_EQ(package.BootloaderPassword, "Geheim");
    EXPECT_EQ(package.FirmwareFilename, "blink.hex");
    EXPECT_EQ(package.FirmwareSize, std::to_string(firmware.size()));
    // A SHA-256 has 32 bytes, written as 64 hexadecimal digits.
    EXPECT_EQ(package.FirmwareSha256.size(), 64u);
    EXPECT_EQ(CheckPackageFirmware(package, firmware), PackageFirmwareState::Ok);

    // Every entry named on stdout, then the summary.
    for (const auto& e : entries)
        EXPECT_NE(r.Out.find("  " + e.Name + "\n"), std::string::npos) << e.Name;
    // 9 files are the seven of the program, the configuration and the firmware.
    EXPECT_NE(r.Out.find("Paket erstellt: " + Utf8(Zip()) + " (9 Dateien, " +
                         std::to_string(fs::file_size(Zip())) + " Byte)\n"),
              std::string::npos)
        << r.Out;
    EXPECT_EQ(test::FileNames(Out()), std::set<std::string>{"Geräte-Update.zip"});
}

TEST_F(PackageCommand, OrdinarySettingsAreMadeAPackageAsTheWindowSaves)
{
    // Replaces the package settings the constructor wrote with ordinary ones: package mode off and
    // a path with forward slashes. The tool must switch the mode on and still reduce the path to
    // blink.hex.
    test::WriteFileWithFolders(
        Settings(), "[Quarzel]\nFirmwareFilename=/home/hersteller/blink.hex\n[PaketMode]\nEnabled=0\n");
    const Result r = RunCli(dir.Path(), Arguments(Zip()));
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("[Info] " + Utf8(Settings()) + " ist keine Paketkonfiguration"), std::string::npos)
        << r.Out;
    for (const auto& e : test::ReadZip(test::ReadBinary(Zip())))
        if (e.Name == "Geräte-Update/Quarzel.ini")
        {
            const SettingsFile package = ParseSettingsText(e.Data);
            EXPECT_TRUE(package.PackageEnabled);
            EXPECT_EQ(package.FirmwareFilename, "blink.hex");
        }
}

TEST_F(PackageCommand, ForceReplacesAnExistingZip)
{
    // The old content is no zip at all, so finding nine entries afterwards proves that the file
    // was replaced and not added to.
    test::WriteFileWithFolders(Zip(), "alt");
    const Result r = RunCli(dir.Path(),
                            [&]
                            {
                                auto args = Arguments(Zip());
                                args.push_back("--force");
                                return args;
                            }());
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(test::ReadZip(test::ReadBinary(Zip())).size(), 9u);
    EXPECT_EQ(test::FileNames(Out()), std::set<std::string>{"Geräte-Update.zip"});
}

struct BadInput
{
    const char* Name;
    // Gets the fixture to change files and the finished argument list to change options; it runs
    // after the list is built and before the tool is called.
    std::function<void(PackageCommand&, std::vector<std::string>&)> Prepare;
    int ExitCode;
    const char* Message; // a part of stderr
};

void Replace(std::vector<std::string>& args, const std::string& option, const std::string& value)
{
    // Overwrites the value behind the option and changes nothing if the option is not there. The
    // bound i + 1 keeps the last element from being taken for an option with a value.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option)
            args[i + 1] = value;
}

// The exit code tells the kind of failure: 2 for settings and options, 3 for the firmware, 4 for
// the program folder, 5 for a zip that exists, 1 for output that cannot be written. The firmware
// that does not load has a wrong checksum: its bytes 04 00 00 00 01 02 03 04 add up to 0E, which
// calls for F2, and the record ends in F3.
const BadInput BadInputs[] = {
    {"SettingsMissing", [](PackageCommand& t, std::vector<std::string>&) { fs::remove(t.Settings()); }, 2,
     "--settings: Datei nicht gefunden: "},
    {"FirmwareMissing", [](PackageCommand& t, std::vector<std::string>&) { fs::remove(t.Hex()); }, 3,
     "Laden der Firmware-Datei fehlgeschlagen:\nDatei nicht gefunden: "},
    {"FirmwareDoesNotLoad",
     [](PackageCommand& t, std::vector<std::string>&)
     { test::WriteFileWithFolders(t.Hex(), ":0400000001020304F3\n:00000001FF\n"); },
     3, "Laden der Firmware-Datei fehlgeschlagen:\n"},
    {"FirmwareNamedLikeAProgramFile",
     [](PackageCommand& t, std::vector<std::string>& args)
     {
         // The content is the valid firmware, so only the name can be the reason for the refusal.
         fs::copy_file(t.Hex(), t.dir.Path() / "LIESMICH.txt");
         Replace(args, "--firmware", Utf8(t.dir.Path() / "LIESMICH.txt"));
     },
     3, "Die Firmware-Datei darf nicht wie Quarzel.ini oder eine Datei des Programms heißen: LIESMICH.txt"},
    {"FolderWithoutTheProgram",
     [](PackageCommand& t, std::vector<std::string>& args)
     { Replace(args, "--program-folder", Utf8(t.dir.Path())); },
     4, "liegt kein quarzel.exe"},
    {"ZipExists",
     [](PackageCommand& t, std::vector<std::string>&) { test::WriteFileWithFolders(t.Zip(), "alt"); }, 5,
     "gibt es schon.\nMit --force wird sie ersetzt.\n"},
    {"OutputFolderMissing",
     [](PackageCommand& t, std::vector<std::string>& args)
     { Replace(args, "--out", Utf8(t.Out() / "fehlt" / "paket.zip")); },
     1, "kann nicht geschrieben werden"},
    {"OutputIsAFolder",
     [](PackageCommand& t, std::vector<std::string>& args)
     {
         // The folder has something in it, so it cannot simply give way to a file. --force gets
         // the run past the question of an existing target to the writing itself.
         fs::create_directories(t.Out() / "ordner.zip" / "drin");
         Replace(args, "--out", Utf8(t.Out() / "ordner.zip"));
         args.push_back("--force");
     },
     1, "kann nicht geschrieben werden"},
#ifndef _WIN32
    {"NoProgramFolderOnLinux",
     [](PackageCommand&, std::vector<std::string>& args) { args.erase(args.begin() + 5, args.begin() + 7); },
     2, "--program-folder: Ein Paket entsteht aus dem Windows-Ordner von Quarzel"},
#endif
};

class PackageCommandRefuses : public PackageCommand, public ::testing::WithParamInterface<BadInput>
{
};

// Each bad input has its message and exit code, and no zip, part of one or temporary file appears.
TEST_P(PackageCommandRefuses, WithItsMessageAndCodeAndNoZip)
{
    std::vector<std::string> args = Arguments(Zip());
    GetParam().Prepare(*this, args);
    // Taken after Prepare, because some inputs put something into the output folder themselves. An
    // unchanged list then means that the tool added and removed nothing.
    const std::set<std::string> before = test::FileNames(Out());
    const Result r = RunCli(dir.Path(), args);
    EXPECT_EQ(r.ExitCode, GetParam().ExitCode) << r.Err;
    EXPECT_NE(r.Err.find(GetParam().Message), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out.find("Paket erstellt"), std::string::npos) << r.Out;
    EXPECT_EQ(test::FileNames(Out()), before);
    // Only the case with an existing zip has a file here; it must still hold the old content.
    if (fs::is_regular_file(Zip()))
    {
        EXPECT_EQ(test::ReadBinary(Zip()), "alt");
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, PackageCommandRefuses, ::testing::ValuesIn(BadInputs),
                         [](const auto& info) { return std::string(info.param.Name); });

// A package whose firmware changed after it was made is refused by update --settings as bad input,
// with the lines the window shows; the intact one passes that check.
TEST_F(PackageCommand, UpdateRefusesADamagedPackageFirmware)
{
    const fs::path unpacked = dir.Path() / "entpackt";
    fs::create_directories(unpacked);
    const Result made = RunCli(dir.Path(), Arguments(Zip()));
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    for (const auto& e : test::ReadZip(test::ReadBinary(Zip())))
        if (e.Name == "Geräte-Update/Quarzel.ini" || e.Name == "Geräte-Update/blink.hex")
            test::WriteFileWithFolders(unpacked / fs::path(e.Name).filename(), e.Data);
    // The port is not expected to exist and one try keeps the run short. The intact package may
    // therefore fail as well, but later and with another code than 2, which is what tells the two
    // runs apart.
    const std::vector<std::string> update = {
        "update", "--port", "COM250", "--tries", "1", "--settings", Utf8(unpacked / "Quarzel.ini")};
    const std::string damaged = "Die mitgelieferte Firmware-Datei ist beschädigt.\n"
                                "Wahrscheinlich wurde das Update-Paket unvollständig heruntergeladen.\n";

    const Result intact = RunCli(dir.Path(), update);
    EXPECT_NE(intact.ExitCode, 2) << intact.Err;
    EXPECT_EQ(intact.Err.find("beschädigt"), std::string::npos) << intact.Err;

    std::string hex = firmware;
    // Whatever stood there, the character changes: an A becomes B, anything else becomes A. The
    // length stays the same, so the size still fits and only the content gives the damage away.
    hex[12] = hex[12] == 'A' ? 'B' : 'A';
    test::WriteFileWithFolders(unpacked / "blink.hex", hex);
    const Result refused = RunCli(dir.Path(), update);
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_NE(refused.Err.find(damaged), std::string::npos) << refused.Err;
}

} // namespace
} // namespace quarzel
