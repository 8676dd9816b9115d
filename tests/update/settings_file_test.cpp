/*
 * Takes settings through text and file and back, and checks what happens when a file cannot be
 * read or written. Tests put raw bytes or a SettingsFile into a temporary folder and compare what
 * ReadSettingsFile or the file itself gives afterwards; the fixture supplies that folder and is
 * the base of the parameterised suites that need a disk. A write replaces the file whole or not at
 * all, so refused writes are followed by a check that the old bytes are still there. Reading is
 * more lenient than writing: it keeps odd numbers and fills gaps with defaults.
 */
#include "update/atomic_file.h"
#include "update/settings_file.h"
#include "update/settings_text.h"

#include "i18n/exception.h"
#include "tests/support/read_file.h"

#include "tests/support/temp_dir.h"
#include "tests/support/utf16_file_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarzel
{
namespace
{

// Gives each test a folder of its own and the path of a settings file in it, which does not exist
// until the test writes it.
class SettingsFileTest : public ::testing::Test
{
  protected:
    void SetUp() override { file = (dir / "Quarzel.ini").string(); }
    // A test may leave the folder read-only; the folder must still go.
    void TearDown() override
    {
        // The error code overload does not throw, so a folder whose rights cannot be changed does
        // not end the test with an exception. The add option leaves the other permission bits
        // alone.
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // Binary mode keeps line ends and zero bytes as given. The unnamed stream closes at the end of
    // the statement, so a read right after sees the whole text.
    void WriteRaw(const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    // Counts folders as well as files, one level deep. A result of 1 after a write means that no
    // temporary file stayed beside the settings file.
    std::size_t FilesInDir() const
    {
        return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    }

    // Declared before dir, which is initialised from it; members are initialised in order of
    // declaration.
    test::TempDir folder;
    fs::path dir = folder.Path();
    std::string file;
};

// The defaults as they are written, in this order; keys that are written only when set are absent.
// Enabled occurs in two sections, so a key is known by its section and name together. Tests
// compare whole files with this text, so a new default line has to be added here too.
const char* const ExampleFile = "[Quarzel]\n"
                                "ComPort=-1\n"
                                "BootloaderPassword=Kivo\n"
                                "FirmwareFilename=\n"
                                "Page=0\n"
                                "[Advanced]\n"
                                "BaudRate=115200\n"
                                "FirmwareKeyParseMode=0\n"
                                "ShowMemory=0\n"
                                "HideMessages=0\n"
                                "Enabled=0\n"
                                "ProgramWrite=1\n"
                                "ProgramVerify=1\n"
                                "ProgramStart=1\n"
                                "ReloadFile=1\n"
                                "DetectOneWire=0\n"
                                "ToggleDTR=1\n"
                                "InvertCom=0\n"
                                "EnableFirmwareKey=0\n"
                                "FirmwareKeyOnce=1\n"
                                "SaveLog=1\n"
                                "FirmwareKey=\n"
                                "ConnectTries=250\n"
                                "[PaketMode]\n"
                                "Enabled=0\n"
                                "MiniGUI=0\n"
                                "ModalGUI=0\n"
                                "HideAdvancedMode=0\n"
                                "LockFilename=0\n"
                                "LockPassword=0\n"
                                "HidePassword=0\n";

TEST_F(SettingsFileTest, DefaultsAreWrittenAsTheExampleFileByteForByte)
{
    WriteSettingsFile(file, SettingsFile{});
    EXPECT_EQ(test::ReadFile(file), ExampleFile);
    EXPECT_EQ(ReadSettingsFile(file), SettingsFile{});
}

TEST_F(SettingsFileTest, MissingFileAndEmptyValuesGiveTheDefaults)
{
    EXPECT_EQ(ReadSettingsFile(file), SettingsFile{});
    // An empty value stands for the default, not for false or zero: ToggleDTR= reads as true and
    // ConnectTries= as 250.
    WriteRaw("[Quarzel]\nComPort=\nBootloaderPassword=\n[Advanced]\nToggleDTR=\nConnectTries=\nBaudRate=\n");
    EXPECT_EQ(ReadSettingsFile(file), SettingsFile{});
}

TEST_F(SettingsFileTest, EveryKeyRoundTrips)
{
    SettingsFile s;
    // Each value set from here on differs from its default, so a key dropped by the writer or the
    // reader makes the comparison fail.
    s.ComPort = 12;
    s.BootloaderPassword = "geheim 42";
    s.FirmwareFilename = "/home/u/fw/app.hex";
    s.Page = 2;
    s.BaudRate = 14400;
    s.FirmwareKeyParseMode = 1;
    s.ShowMemory = s.HideMessages = s.AdvancedEnabled = true;
    s.ProgramWrite = s.ProgramVerify = s.ProgramStart = s.ReloadFile = false;
    s.DetectOneWire = true;
    s.ToggleDTR = false;
    s.InvertCom = s.EnableFirmwareKey = true;
    s.FirmwareKeyOnce = s.SaveLog = false;
    s.FirmwareKey = "$48$69";
    s.ConnectTries = 37;
    s.PackageEnabled = s.MiniGUI = s.ModalGUI = s.HideAdvancedMode = s.LockFilename = s.LockPassword =
        s.HidePassword = true;
    WriteSettingsFile(file, s);
    EXPECT_EQ(ReadSettingsFile(file), s);
    EXPECT_NE(test::ReadFile(file).find("[PaketMode]\nEnabled=1\nMiniGUI=1\n"), std::string::npos);
}

// A package's USB device: a line of its own at the end of [PackageMode] only when there is one, so
// every other file stays byte for byte as before.
TEST_F(SettingsFileTest, UsbDeviceIsWrittenOnlyWhenSetAndReadBack)
{
    SettingsFile s;
    s.PackageEnabled = true;
    WriteSettingsFile(file, s);
    const std::string without = test::ReadFile(file);
    EXPECT_EQ(without.find("UsbDevice"), std::string::npos);
    EXPECT_TRUE(without.ends_with("HidePassword=0\n"));

    for (const char* device : {"16C0:05E1", "16C0:05E1:QZ:0007"})
    {
        s.UsbDevice = device;
        WriteSettingsFile(file, s);
        EXPECT_EQ(test::ReadFile(file), without + "UsbDevice=" + device + "\n");
        EXPECT_EQ(ReadSettingsFile(file), s);
    }
    // Key names are found in any case, and the blanks around name and value go.
    WriteRaw("[PaketMode]\nEnabled=1\n usbdevice = 0403:6001 \n");
    EXPECT_EQ(ReadSettingsFile(file).UsbDevice, "0403:6001");
}

struct ReadCase
{
    const char* Text;
    bool ToggleDTR;
    std::int32_t ConnectTries;
    std::int32_t ComPort;
};

// The fixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class SettingsReadRules : public SettingsFileTest, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(SettingsReadRules, BooleansBeginWithOneIntegersFallBack)
{
    WriteRaw(GetParam().Text);
    const SettingsFile s = ReadSettingsFile(file);
    EXPECT_EQ(s.ToggleDTR, GetParam().ToggleDTR);
    EXPECT_EQ(s.ConnectTries, GetParam().ConnectTries);
    EXPECT_EQ(s.ComPort, GetParam().ComPort);
}

// A boolean is true when its value begins with 1, so 1x is true and the word true is false. An
// integer that does not parse or does not fit, such as abc or 99999999999, gives the default,
// while 0 and -5 are kept as read.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsReadRules,
    ::testing::Values(
        ReadCase{"[Advanced]\nToggleDTR=true\nConnectTries=abc\n", false, 250, -1},
        ReadCase{"[Advanced]\nToggleDTR=1x\nConnectTries=0\n", true, 0, -1},
        ReadCase{"[Advanced]\nToggleDTR=0\nConnectTries=-5\n[Quarzel]\nComPort=7\n", false, -5, 7},
        // Names in any case, CR LF lines, the first of two keys counts.
        ReadCase{"[advanced]\r\ntoggledtr=0\r\nTOGGLEDTR=1\r\n[QUARZEL]\r\ncomport= 3 \r\n", false, 250, 3},
        // A key in the wrong section is not seen.
        ReadCase{"[Quarzel]\nToggleDTR=0\nComPort=99999999999\n", true, 250, -1}));

// Blanks around keys and values are not part of them, as the platform's INI reader has it.
struct TrimCase
{
    const char* Name;
    const char* Text;
    std::function<void(const SettingsFile&)> Check;
};

class SettingsTrimRules : public SettingsFileTest, public ::testing::WithParamInterface<TrimCase>
{
};

TEST_P(SettingsTrimRules, BlanksAroundKeysAndValuesAreDropped)
{
    WriteRaw(GetParam().Text);
    GetParam().Check(ReadSettingsFile(file));
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsTrimRules,
    ::testing::Values(TrimCase{"PaketEnabled", "[PaketMode]\nEnabled = 1\n",
                               [](const SettingsFile& s) { EXPECT_TRUE(s.PackageEnabled); }},
                      TrimCase{"Password", "[Quarzel]\nBootloaderPassword = Geheim\n",
                               [](const SettingsFile& s) { EXPECT_EQ(s.BootloaderPassword, "Geheim"); }},
                      TrimCase{"TabsAndCrLf", " [Advanced] \n\tToggleDTR\t=\t0 \r\nHideMessages =  1\n",
                               [](const SettingsFile& s)
                               {
                                   EXPECT_FALSE(s.ToggleDTR);
                                   EXPECT_TRUE(s.HideMessages);
                               }},
                      // Blanks only: an empty value, which gives the default.
                      TrimCase{"BlanksOnly",
                               "[Quarzel]\nBootloaderPassword =   \nFirmwareFilename = fw.hex \n",
                               [](const SettingsFile& s)
                               {
                                   EXPECT_EQ(s.BootloaderPassword, "Kivo");
                                   EXPECT_EQ(s.FirmwareFilename, "fw.hex");
                               }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SettingsFileTest, BothEnabledKeysAreKeptApart)
{
    // The sections stand in the opposite order to that of a written file, so position cannot
    // decide which Enabled is which.
    WriteRaw("[PaketMode]\nEnabled=1\n[Advanced]\nEnabled=0\n");
    const SettingsFile s = ReadSettingsFile(file);
    EXPECT_TRUE(s.PackageEnabled);
    EXPECT_FALSE(s.AdvancedEnabled);
}

TEST_F(SettingsFileTest, ConnectTriesNotAboveZeroIsWrittenAs250)
{
    EXPECT_EQ(ConnectTriesFromText(""), 250);
    EXPECT_EQ(ConnectTriesFromText("abc"), 250);
    EXPECT_EQ(ConnectTriesFromText("-5"), 250);
    EXPECT_EQ(ConnectTriesFromText("0"), 250);
    EXPECT_EQ(ConnectTriesFromText("12"), 12);
    SettingsFile s;
    s.ConnectTries = ConnectTriesFromText("");
    WriteSettingsFile(file, s);
    // Changed after the save, so the text made from a count of 0 is shown to say 250 too, while
    // the file still holds the first save. Reading differs, as it keeps a 0 found in the file.
    s.ConnectTries = 0;
    EXPECT_NE(SettingsFileText(s).find("\nConnectTries=250\n"), std::string::npos);
    EXPECT_EQ(test::ReadFile(file), ExampleFile);
}

TEST_F(SettingsFileTest, UnreadableFileRaisesTheLoadMessage)
{
    fs::create_directory(file); // a folder where the file should be
    try
    {
        // Unlike a missing file, which gives the defaults, something that is there but cannot be
        // read is an error.
        ReadSettingsFile(file);
        FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ(e.what(), "Datei konnte nicht geladen werden!");
    }
}

TEST_F(SettingsFileTest, OversizedFileIsRefusedUnread)
{
    const std::string head = "[Quarzel]\nComPort=5\n";
    // The 20 bytes of head plus the padding come to exactly the limit. The padding begins a new
    // line with a semicolon, so it reads as one long comment.
    WriteRaw(head + std::string(MaxSettingsFileSize - head.size(), ';'));
    EXPECT_EQ(ReadSettingsFile(file).ComPort, 5) << "exactly the limit still reads";
    WriteRaw(head + std::string(MaxSettingsFileSize - head.size() + 1, ';'));
    try
    {
        ReadSettingsFile(file);
        FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(std::string(e.what()), "Einstellungsdatei zu groß (mehr als 1024kiB): " + file);
    }
}

TEST_F(SettingsFileTest, FifoIsRefusedWithoutWaiting)
{
    // Opening a FIFO for reading normally waits until someone opens it for writing, and no one
    // does here; a reader that opened the path plainly would hang the test.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    try
    {
        ReadSettingsFile(file);
        FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(std::string(e.what()), "Keine gewöhnliche Datei (Pipe, FIFO oder Gerät): " + file);
    }
}

// CR LF, LF and a CR alone (old editors) all end a line; a file mixing them reads the same.
class SettingsLineEnds : public ::testing::TestWithParam<std::string>
{
};

TEST_P(SettingsLineEnds, EveryValueIsRead)
{
    const std::string& end = GetParam();
    // Starts with a UTF-8 byte order mark, has an empty line and a comment in the middle and no
    // line end after the last value, each of which a reader could trip over.
    const std::string text = "\xEF\xBB\xBF[Quarzel]" + end + "ComPort=7" + end + "BootloaderPassword=Geheim" +
                             end + end + "; note" + end + "[Advanced]" + end + "ToggleDTR=0" + end +
                             "ConnectTries=12";
    const SettingsFile s = ParseSettingsText(text);
    EXPECT_EQ(s.ComPort, 7);
    EXPECT_EQ(s.BootloaderPassword, "Geheim");
    EXPECT_FALSE(s.ToggleDTR);
    EXPECT_EQ(s.ConnectTries, 12);
    EXPECT_TRUE(HasKnownSettingsSection(text));
    EXPECT_TRUE(HasKnownSettingsSection("ComPort=1" + end + "[Advanced]"));
}

INSTANTIATE_TEST_SUITE_P(Ends, SettingsLineEnds, ::testing::Values("\r\n", "\n", "\r", "\r\r\n", "\n\r"),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         {
                             std::string name;
                             for (const char c : info.param)
                                 name += c == '\r' ? "Cr" : "Lf";
                             return name;
                         });

TEST(SettingsText, KnownSections)
{
    // Where a text holds zero bytes its length is given, as a literal would otherwise end at the
    // first one: 2 bytes of mark and 9 characters of 2 bytes make 20. The UTF-16 text is not known
    // in this raw form, although ReadSettingsFile reads such files.
    const struct
    {
        std::string text;
        bool known;
    } cases[] = {
        {"[Quarzel]\nComPort=3\n", true},
        {"; comment\r\n  [ advanced ]  \r\nBaudRate=9600\r\n", true},
        {"\xEF\xBB\xBF[PaketMode]\nEnabled=1\n", true},
        {"", false},
        {"[Other]\nComPort=3\n", false},
        {"ComPort=3\n", false},
        {std::string("\xFF\xFE[\0Q\0u\0a\0r\0z\0e\0l\0]\0", 20), false}, // UTF-16
        {":0300300002337A1E\n:00000001FF\n", false},
        {std::string("\x00\x9C\x13[Quarzel", 11), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasKnownSettingsSection(c.text), c.known) << c.text;
}

TEST_F(SettingsFileTest, FailedSaveKeepsThePreviousFileWhole)
{
    SettingsFile old;
    old.ComPort = 4;
    WriteSettingsFile(file, old);
    const std::string before = test::ReadFile(file);

    SettingsFile next;
    next.FirmwareKey = std::string(4000, 'k');

    // A full disk: the file size limit makes the write fail half way (also for root).
    std::signal(SIGXFSZ, SIG_IGN);
    // The signal is ignored because its default action ends the process; with that, a write past
    // the limit returns an error the writer can report.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered: an ordinary process could not raise a lowered hard limit
    // again.
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(WriteSettingsFile(file, next), Exception);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(test::ReadFile(file), before);
    EXPECT_EQ(FilesInDir(), 1u) << "temporary file left behind";

    // A folder that cannot be created: a file stands in its place.
    std::ofstream(dir / "notadir") << "x";
    EXPECT_THROW(WriteSettingsFile((dir / "notadir" / "Quarzel.ini").string(), next), Exception);
    EXPECT_EQ(test::ReadFile((dir / "notadir").string()), "x");

    // A read-only folder; root is not stopped by permission bits.
    if (::geteuid() != 0)
    {
        // Without write permission no entry can be made in the folder, so neither a temporary file
        // nor a renamed one gets in.
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(WriteSettingsFile(file, next), Exception);
        fs::permissions(dir, fs::perms::owner_all);
        EXPECT_EQ(test::ReadFile(file), before);
    }
}

// A target the user cannot write stays as it was, although its folder would allow replacing it.
struct ReadOnlyCase
{
    const char* Name;
    std::function<void(const std::string&)> Write;
};

class ReadOnlyTarget : public SettingsFileTest, public ::testing::WithParamInterface<ReadOnlyCase>
{
};

TEST_P(ReadOnlyTarget, IsRefusedAndKept)
{
    WriteRaw("before\n");
    // The file gets mode 0444 while the folder stays writable. Renaming a new file over it asks
    // for rights on the folder only, so the refusal has to come from a check of the target itself.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_THAT([&] { GetParam().Write(file); },
                ::testing::ThrowsMessage<Exception>(::testing::StrEq(
                    "Datei \"" + file + "\" kann nicht geschrieben werden (Permission denied)")));
    EXPECT_EQ(test::ReadFile(file), "before\n");
    EXPECT_EQ(FilesInDir(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Writers, ReadOnlyTarget,
                         ::testing::Values(ReadOnlyCase{"SettingsFile", [](const std::string& f)
                                                        { WriteSettingsFile(f, SettingsFile{}); }},
                                           ReadOnlyCase{"UpdateLog", [](const std::string& f)
                                                        { WriteFileAtomically(f, "log"); }}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A settings file or an update log kept elsewhere and linked in: the link stays, the file it names
// gets the new bytes, also through a relative link, a chain of links and a link to a missing file.
TEST_F(SettingsFileTest, WritingThroughALinkReplacesWhatItNames)
{
    fs::create_directory(dir / "real");
    const fs::path target = dir / "real" / "Quarzel.ini";
    // Link makes the links for one row and runs after the clean-up in the loop, not when the table
    // is built. TargetExists tells whether the named file is there before the first write.
    struct Case
    {
        const char* Name;
        std::function<void()> Link;
        bool TargetExists;
    };
    // The relative link is resolved from the folder that holds it, not from the working directory.
    // In the chain the settings path leads to middle, and middle to the target.
    const Case cases[] = {
        {"absolute", [&] { fs::create_symlink(target, file); }, true},
        {"relative", [&] { fs::create_symlink("real/Quarzel.ini", file); }, true},
        {"chain",
         [&]
         {
             fs::create_symlink(target, dir / "middle");
             fs::create_symlink("middle", file);
         },
         true},
        {"dangling", [&] { fs::create_symlink(target, file); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Removing a link removes the link itself, not what it names, so the target is removed on
        // its own. The settings path and middle have to be free, as creating a link over an
        // existing name throws.
        fs::remove(file);
        fs::remove(dir / "middle");
        fs::remove(target);
        if (c.TargetExists)
            std::ofstream(target, std::ios::binary) << "old\n";
        c.Link();
        WriteFileAtomically(file, "new\n");
        // symlink_status looks at the link itself; status would follow it and report a regular
        // file in either case.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
        EXPECT_EQ(test::ReadFile(target.string()), "new\n");
        // The second write finds an existing target in each row, the dangling one included, since
        // the first write created it.
        WriteSettingsFile(file, SettingsFile{});
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
        EXPECT_EQ(test::ReadFile(target.string()), SettingsFileText(SettingsFile{}));
    }
}

// A link to something that is no regular file is replaced by the file, never written through: a log
// renamed over a device would destroy the device's node.
TEST_F(SettingsFileTest, LinkToWhatIsNoRegularFileIsReplacedNotFollowed)
{
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const fs::path& target : {fs::path("/dev/null"), dir / "folder", dir / "fifo"})
    {
        SCOPED_TRACE(target.string());
        fs::remove(file);
        fs::create_symlink(target, file);
        WriteFileAtomically(file, "log\n");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(test::ReadFile(file), "log\n");
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}

TEST_F(SettingsFileTest, ReplacingKeepsTheFileMode)
{
    WriteFileAtomically(file, "a");
    // A replacement is a new file, which would get its mode at creation; the narrower 0600 set
    // here has to be carried over from the old one, or a file with a password could become
    // readable to others.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    WriteFileAtomically(file, "b");
    EXPECT_EQ(test::ReadFile(file), "b");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A line break in a value would end its entry and let the rest start sections and keys of its own
// (a locked package at the next start): the value is refused and the file keeps what it held.
struct LineBreakCase
{
    const char* Key;
    // Pointer to the member the break goes into, so that one test body serves each string setting
    // in the table; Key is the name the message gives it.
    std::string SettingsFile::*Field;
    const char* Break;
};

class LineBreakInValue : public SettingsFileTest, public ::testing::WithParamInterface<LineBreakCase>
{
};

TEST_P(LineBreakInValue, IsRefusedAndTheFileKept)
{
    SettingsFile old;
    old.ComPort = 4;
    WriteSettingsFile(file, old);
    const std::string before = test::ReadFile(file);

    const std::string br = GetParam().Break;
    SettingsFile next;
    // For the first row the value is fw.hex followed by three lines of its own; written as it is,
    // it would read back as a [PaketMode] section with Enabled=1 and LockFilename=1.
    next.*GetParam().Field = "fw.hex" + br + "[PaketMode]" + br + "Enabled=1" + br + "LockFilename=1";
    const std::string message =
        std::string("Der Wert von ") + GetParam().Key +
        " enthält einen Zeilenumbruch und kann nicht in der Einstellungsdatei gespeichert werden";
    // Making the text already throws, with the same message as the write below, so the refusal
    // does not depend on a file.
    EXPECT_THAT([&] { SettingsFileText(next); },
                ::testing::ThrowsMessage<Exception>(::testing::StrEq(message)));
    EXPECT_THAT([&] { WriteSettingsFile(file, next); },
                ::testing::ThrowsMessage<Exception>(::testing::StrEq(message)));
    EXPECT_EQ(test::ReadFile(file), before);
    EXPECT_EQ(FilesInDir(), 1u) << "temporary file left behind";
}

// A CR alone is refused too, because the reader takes it as a line end.
INSTANTIATE_TEST_SUITE_P(
    Values, LineBreakInValue,
    ::testing::Values(LineBreakCase{"FirmwareFilename", &SettingsFile::FirmwareFilename, "\n"},
                      LineBreakCase{"BootloaderPassword", &SettingsFile::BootloaderPassword, "\r"},
                      LineBreakCase{"FirmwareKey", &SettingsFile::FirmwareKey, "\r\n"},
                      LineBreakCase{"UsbDevice", &SettingsFile::UsbDevice, "\n"}),
    [](const auto& info) { return std::string(info.param.Key); });

// Windows editors save "Unicode" files as UTF-16 with a byte order mark; the settings in them are
// read, and a save writes them in the program's own form (UTF-8).
class Utf16Settings : public SettingsFileTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(Utf16Settings, AreReadAndSavedAsUtf8)
{
    // The parameter picks big endian when true. The password mixes characters of two, three and
    // four UTF-8 bytes; the last one takes a surrogate pair in UTF-16.
    WriteRaw(test::Utf16FileBytes(
        u"[Quarzel]\r\nComPort=7\r\nBootloaderPassword=K\u00e4se\u20ac\U0001F600\r\n"
        u"FirmwareFilename=C:\\fw\\app.hex\r\n[Advanced]\r\nEnabled=1\r\nConnectTries=12\r\n",
        GetParam()));
    const SettingsFile s = ReadSettingsFile(file);
    EXPECT_EQ(s.ComPort, 7);
    EXPECT_EQ(s.BootloaderPassword, "K\xC3\xA4se\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(s.FirmwareFilename, "C:\\fw\\app.hex");
    EXPECT_TRUE(s.AdvancedEnabled);
    EXPECT_EQ(s.ConnectTries, 12);

    WriteSettingsFile(file, s);
    EXPECT_EQ(test::ReadFile(file).compare(0, 21, "[Quarzel]\nComPort=7\nB"), 0);
    EXPECT_EQ(ReadSettingsFile(file), s);
}

// What does not decode is not read; the caller then leaves the file as it is.
TEST_P(Utf16Settings, ThatDoNotDecodeAreNotRead)
{
    const std::string good = test::Utf16FileBytes(u"[Quarzel]\nComPort=7\n", GetParam());
    // The second call brings its own byte order mark, which substr(2) cuts off, so the text ends
    // in a high surrogate with nothing after it.
    const std::string loneHigh = test::Utf16FileBytes(u"[Quarzel]\nBootloaderPassword=", GetParam()) +
                                 test::Utf16FileBytes(u"\xD83D", GetParam()).substr(2);
    const std::string loneLow = test::Utf16FileBytes(u"[Quarzel]\nBootloaderPassword=\xDE00x\n", GetParam());
    const std::string swapped = test::Utf16FileBytes(u"\xDE00\xD83D", GetParam());
    // The first of the four is a good file short of its last byte, which leaves half a UTF-16
    // unit.
    for (const std::string& bytes : {good.substr(0, good.size() - 1), loneHigh, loneLow, swapped})
    {
        WriteRaw(bytes);
        EXPECT_THAT([&] { ReadSettingsFile(file); }, ::testing::ThrowsMessage<Exception>(::testing::StrEq(
                                                         "Datei konnte nicht geladen werden!")));
    }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, Utf16Settings, ::testing::Bool(),
                         [](const auto& info)
                         { return std::string(info.param ? "BigEndian" : "LittleEndian"); });

// A value's text: UTF-8 as it is, anything else read as code page 1252 (one character a byte).
struct ValueTextCase
{
    const char* Bytes;
    const char* Text;
};

TEST(SettingsValueText, Utf8StaysOtherBytesAreCodePage1252)
{
    // A value is taken as UTF-8 only if all of it is valid. In the third row the byte E4 lacks its
    // continuation bytes, so it is read as code page 1252 and becomes C3 A4; in the last row the
    // stray E4 turns the valid pair C3 A4 before it into two characters as well.
    const ValueTextCase cases[] = {
        {"Kivo", "Kivo"},
        {"K\xC3\xA4se \xE2\x82\xAC\xF0\x9F\x98\x80", "K\xC3\xA4se \xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"K\xE4se", "K\xC3\xA4se"},
        {"\x80\x9F\xFF", "\xE2\x82\xAC\xC5\xB8\xC3\xBF"},
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"}, // unassigned: C1 controls
        {"K\xC3", "K\xC3\x83"},                                               // cut short
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                                     // overlong
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},                     // a surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},     // above U+10FFFF
        {"\xC3\xA4\xE4", "\xC3\x83\xC2\xA4\xC3\xA4"}, // one stray byte: the whole value is code page
    };
    for (const ValueTextCase& c : cases)
        EXPECT_EQ(SettingsValueText(c.Bytes), c.Text) << c.Bytes;
}

} // namespace
} // namespace quarzel
