// The application object on files that exist only in the test: where the settings file lives, what
// reading it gives the window, the package rules and the package's port, and what is written.
#include "application/updater_application.h"
#include "tests/application/fake_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarzel::test
{
namespace
{

#ifdef _WIN32
// The drive letter makes the path absolute on Windows, so resolving it does not bring in the
// working directory.
const std::string Root = "C:/nirgends-quarzel/";
#else
const std::string Root = "/nirgends-quarzel/";
#endif
const std::string Exe = Root + "programm/quarzel";
// The settings file beside the program, expected whenever the fake's Place is left at its default
// and no existing settings file is named or dropped.
const std::string Ini = Root + "programm/Quarzel.ini";
// The extensions here and in the next name are upper case, so the cases using them also show that
// case does not matter in recognising an argument.
const std::string HexArgument = Root + "daten/Blink.HEX";
const std::string IniArgument = Root + "daten/Werk.INI";
const std::string TextArgument = Root + "daten/liesmich.txt";
const std::string Refusal = "Die mitgelieferte Firmware-Datei wurde nicht gefunden.\r\n"
                            "Wahrscheinlich wurde das Update-Paket unvollständig heruntergeladen.";

// An ordinary settings file. The password is filled in so that comparing whole files also notices
// when it gets lost.
SettingsFile Plain(const std::string& firmware, int page)
{
    SettingsFile file;
    file.FirmwareFilename = firmware;
    file.Page = page;
    file.BootloaderPassword = "Geheim";
    return file;
}

// In the tables {true, false} reads as LockFilename alone, {false, true} as MiniGUI alone and {}
// as neither.
struct Switches
{
    bool LockFilename = false;
    bool MiniGUI = false;
};

// The page is 1 on purpose of the cases below: they expect a package to start on page 0, so the
// file's own page must not come through.
SettingsFile Package(const std::string& firmware, Switches switches)
{
    SettingsFile file = Plain(firmware, 1);
    file.PackageEnabled = true;
    file.LockFilename = switches.LockFilename;
    file.MiniGUI = switches.MiniGUI;
    return file;
}

// One start of the program: what is on disk and on the command line, then what the object must
// tell the window.
struct ReadCase
{
    const char* Name;
    std::vector<std::string> Arguments;
    std::string SettingsAt; // where the program looks for the file, and the file's values
    SettingsFile File;
    std::vector<std::string> Present; // files beside it
    std::string FirmwareFromArguments;
    // No value means the window keeps what its field holds; an empty string means the field is set
    // to empty.
    std::optional<std::string> Firmware; // what the window's firmware field is set to
    int StartPage;
    bool Package;
    bool Refused;
};

class StartAndRead : public ::testing::TestWithParam<ReadCase>
{
};

// Goes through a start in the window's order: Start, ReadSettings, EnterPackage for a package,
// then SettingsShown. The checks between the steps pin down what holds at each stage.
TEST_P(StartAndRead, GivesTheWindowWhatTheFileSays)
{
    const ReadCase& c = GetParam();
    FakeFileSystem files;
    // The fake counts this entry as an existing file, which is what lets an .ini argument be
    // accepted.
    files.Settings[c.SettingsAt] = c.File;
    files.Files = {HexArgument, TextArgument};
    files.Files.insert(c.Present.begin(), c.Present.end());
    UpdaterApplication app(files, Exe);

    const std::string fromArguments = app.Start(c.Arguments);
    EXPECT_EQ(fromArguments, c.FirmwareFromArguments);
    EXPECT_EQ(app.SettingsFilename(), c.SettingsAt);
    // Expected in every case, also when an .ini argument decides the place instead.
    EXPECT_EQ(files.PlaceAskedFor, Exe);

    const SettingsRead read = app.ReadSettings(fromArguments);
    EXPECT_EQ(read.Values, c.File);
    EXPECT_EQ(read.FirmwareFilename, c.Firmware);
    EXPECT_EQ(read.StartPage, c.StartPage);
    if (read.Values.PackageEnabled)
        app.EnterPackage(read.Values);
    EXPECT_EQ(app.Package().Active, c.Package);
    EXPECT_EQ(app.TakesDroppedSettings(), !c.Package);

    // Asks about the name the window would now show: the one from the file, or the argument's when
    // the file leaves the field alone.
    const auto refusal = app.PackageStartRefusal(read.FirmwareFilename.value_or(fromArguments));
    // No refusal and an empty text look the same here; a refusal has to carry the full message to
    // match.
    EXPECT_EQ(refusal.value_or(""), c.Refused ? Refusal : "");

    // Reading alone does not count as loaded. Until SettingsShown is called the window's fields
    // may not yet hold the file's values, and saving them would overwrite the file.
    EXPECT_FALSE(app.SettingsLoaded());
    EXPECT_FALSE(app.SavesAtClose()) << "a file not yet shown is never written";
    app.SettingsShown();
    EXPECT_TRUE(app.SettingsLoaded());
    EXPECT_EQ(app.SavesAtClose(), !c.Package) << "a package is never written at the end";
}

// In PlainFile the blank and the tab are trimmed, then "./firmware//../app.hex" shrinks to
// "app.hex". OtherArgumentIsIgnored names a good hex file second and still expects no firmware, so
// only the first argument counts. PackageFile has both an argument and a name of its own, and its
// own wins. A package that needs its firmware is refused both when the file is absent and when no
// name is given.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartAndRead,
    ::testing::Values(
        // The name is trimmed and cleaned as the window always showed it.
        ReadCase{
            "PlainFile", {}, Ini, Plain(" ./firmware//../app.hex\t", 1), {}, "", "app.hex", 1, false, false},
        ReadCase{"NoFirmwareName", {}, Ini, Plain("", 2), {}, "", "", 2, false, false},
        // A firmware file named on the command line stays; the settings file is still read.
        ReadCase{"PlainFileKeepsTheHexArgument",
                 {HexArgument},
                 Ini,
                 Plain("app.hex", 2),
                 {},
                 HexArgument,
                 std::nullopt,
                 2,
                 false,
                 false},
        ReadCase{"IniArgument",
                 {IniArgument},
                 IniArgument,
                 Plain("werk.hex", 0),
                 {},
                 "",
                 "werk.hex",
                 0,
                 false,
                 false},
        ReadCase{"MissingIniArgumentIsIgnored",
                 {Root + "daten/fehlt.ini"},
                 Ini,
                 Plain("", 0),
                 {},
                 "",
                 "",
                 0,
                 false,
                 false},
        ReadCase{"OtherArgumentIsIgnored",
                 {TextArgument, HexArgument},
                 Ini,
                 Plain("", 0),
                 {},
                 "",
                 "",
                 0,
                 false,
                 false},
        // A package always sets its own firmware and starts on "Update".
        ReadCase{"PackageFile",
                 {HexArgument},
                 Ini,
                 Package("app.hex", {true, false}),
                 {"app.hex"},
                 HexArgument,
                 "app.hex",
                 0,
                 true,
                 false},
        ReadCase{"PackageWithMissingFirmware",
                 {},
                 Ini,
                 Package("app.hex", {true, false}),
                 {},
                 "",
                 "app.hex",
                 0,
                 true,
                 true},
        ReadCase{"MiniPackageWithMissingFirmware",
                 {},
                 Ini,
                 Package("app.hex", {false, true}),
                 {},
                 "",
                 "app.hex",
                 0,
                 true,
                 true},
        ReadCase{
            "PackageWithoutFirmwareName", {}, Ini, Package("", {true, false}), {}, "", "", 0, true, true},
        // Without MiniGUI or LockFilename the firmware field just stays empty.
        ReadCase{"UnlockedPackageWithMissingFirmware",
                 {},
                 Ini,
                 Package("app.hex", {}),
                 {},
                 "",
                 "app.hex",
                 0,
                 true,
                 false}),
    [](const auto& info) { return std::string(info.param.Name); });

// After a failed read the object stays as if nothing had been loaded, so closing the program does
// not overwrite a file that could not be read. Saving a package is refused for the same state.
TEST(UpdaterApplication, UnreadableSettingsStayUnread)
{
    FakeFileSystem files;
    files.Unreadable = {Ini};
    UpdaterApplication app(files, Exe);
    app.Start({});
    EXPECT_THROW(app.ReadSettings(""), Exception);
    EXPECT_FALSE(app.SettingsLoaded());
    EXPECT_FALSE(app.SavesAtClose());
    EXPECT_THROW(app.SavePackage(SettingsFile{}, std::nullopt, false), Exception);
    EXPECT_TRUE(files.Written.empty());
}

TEST(UpdaterApplication, ProgramFolderIsAbsoluteAndClean)
{
    // "programm/./bin/../quarzel" loses the "." and the "bin/..", then the program's name; the
    // folder keeps its final separator.
    FakeFileSystem files;
    EXPECT_EQ(UpdaterApplication(files, Root + "programm/./bin/../quarzel").ProgramFolder(),
              Root + "programm/");
    // A relative program path is resolved against the working directory. That directory ends in a
    // separator only when it is a root, so one is added just where it is lacking.
    std::string current = std::filesystem::current_path().generic_string();
    if (!current.ends_with('/'))
        current += '/';
    EXPECT_EQ(UpdaterApplication(files, "programm/quarzel").ProgramFolder(), current + "programm/");
}

// Where the file is written: a file in the user's folder gets its folder made first; one named on
// the command line or dropped is written where it is.
struct PlaceCase
{
    const char* Name;
    std::vector<std::string> Arguments;
    // Empty when nothing is dropped.
    const char* Dropped;
    std::string WrittenTo;
    bool FolderMade;
};

class SettingsPlace : public ::testing::TestWithParam<PlaceCase>
{
};

// Saves right after Start, without ReadSettings or SettingsShown: SaveSettings does not depend on
// them, unlike SavePackage.
TEST_P(SettingsPlace, WritesWhereItRead)
{
    const PlaceCase& c = GetParam();
    FakeFileSystem files;
    // The true marks a place whose folder has to be made first. It must lose its effect as soon as
    // an argument or a dropped file replaces the place.
    files.Place = {Root + "home/.config/quarzel/Quarzel.ini", true};
    // Without this entry the argument would name a missing file and be ignored. The dropped file
    // has no entry, and its name is used all the same.
    files.Settings[IniArgument] = Plain("", 0);
    UpdaterApplication app(files, Exe);
    app.Start(c.Arguments);
    // Looks at the first character, which is the terminator when the string is empty.
    if (*c.Dropped)
    {
        ASSERT_TRUE(app.TakesDroppedSettings());
        app.UseDroppedSettings(c.Dropped);
    }
    EXPECT_EQ(app.SettingsFilename(), c.WrittenTo);
    app.SaveSettings(Plain("/fw/app.hex", 1));
    ASSERT_EQ(files.Written.size(), 1u);
    EXPECT_EQ(files.Written[0].first, c.WrittenTo);
    // The fake records the whole file name it is given, not the folder's.
    EXPECT_EQ(files.FoldersMadeFor,
              c.FolderMade ? std::vector<std::string>{c.WrittenTo} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsPlace,
    ::testing::Values(PlaceCase{"UserFolder", {}, "", Root + "home/.config/quarzel/Quarzel.ini", true},
                      PlaceCase{"IniArgument", {IniArgument}, "", IniArgument, false},
                      PlaceCase{"Dropped", {}, "/usb/Quarzel.ini", "/usb/Quarzel.ini", false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Starts as an ordinary program with its settings shown, then drops a package on it. From
// EnterPackage on it behaves like a program started with that package: no further drops, no saving
// at the end, no package saving.
TEST(UpdaterApplication, DroppedPackageTakesEffectAndIsNotWrittenAtTheEnd)
{
    FakeFileSystem files;
    files.Settings[Ini] = Plain("/fw/alt.hex", 0);
    const std::string dropped = Root + "paket/Quarzel.ini";
    files.Settings[dropped] = Package("neu.hex", {true, false});
    // Listed so that the package's firmware counts as present and the start is not refused.
    files.Files = {"neu.hex"};
    UpdaterApplication app(files, Exe);
    app.Start({});
    app.ReadSettings("");
    app.SettingsShown();
    ASSERT_TRUE(app.TakesDroppedSettings());

    app.UseDroppedSettings(dropped);
    // The old firmware name is passed in as the window's current one; the package's own name must
    // replace it.
    const SettingsRead read = app.ReadSettings("/fw/alt.hex");
    EXPECT_EQ(read.FirmwareFilename, "neu.hex");
    app.EnterPackage(read.Values);
    EXPECT_FALSE(app.PackageStartRefusal("neu.hex"));
    EXPECT_FALSE(app.TakesDroppedSettings());
    EXPECT_FALSE(app.SavesAtClose());
    EXPECT_THROW(app.SavePackage(read.Values, std::nullopt, false), Exception);
    EXPECT_TRUE(files.Written.empty());
}

// The values ask for a package, but SaveSettings clears PackageEnabled. The other fields go out
// unchanged, including MiniGUI and the firmware's folder, which SavePackage would cut off.
TEST(UpdaterApplication, OrdinarySaveIsNoPackageAndKeepsTheFullPath)
{
    FakeFileSystem files;
    UpdaterApplication app(files, Exe);
    app.Start({});
    SettingsFile values = Plain("/fw/app.hex", 2);
    values.PackageEnabled = true;
    values.MiniGUI = true;
    app.SaveSettings(values);
    ASSERT_EQ(files.Written.size(), 1u);
    SettingsFile expected = values;
    expected.PackageEnabled = false;
    EXPECT_EQ(files.Written[0], std::make_pair(Ini, expected));
}

TEST(UpdaterApplication, WriteFailureReachesTheCaller)
{
    FakeFileSystem files;
    files.Unwritable = {Ini};
    UpdaterApplication app(files, Exe);
    app.Start({});
    // Caught by hand instead of with EXPECT_THROW, because the text must arrive unchanged as well.
    try
    {
        app.SaveSettings(SettingsFile{});
        FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ(e.what(), "Datenträger voll");
    }
}

// The two identities differ only in the serial number, so the cases can tell a device without one
// from a caller who does not want it written.
const UsbIdentity Adapter{0x16C0, 0x05E1, "QZ0007", "Quarzel", "Testadapter"};
const UsbIdentity NoSerial{0x16C0, 0x05E1, "", "Quarzel", "Testadapter"};

struct PackageSaveCase
{
    const char* Name;
    std::string Firmware;
    std::optional<UsbIdentity> Device;
    // Asks for the package to be tied to this one unit; it has no effect when the device has no
    // serial number.
    bool WithSerial;
    std::string WrittenFirmware;
    std::string WrittenDevice;
};

class PackageSave : public ::testing::TestWithParam<PackageSaveCase>
{
};

// SavePackage needs the settings file to have been read and shown first, hence the three calls
// before it.
TEST_P(PackageSave, WritesTheBareFirmwareNameAndTheDevice)
{
    const PackageSaveCase& c = GetParam();
    FakeFileSystem files;
    UpdaterApplication app(files, Exe);
    app.Start({});
    app.ReadSettings("");
    app.SettingsShown();
    SettingsFile values = Plain(c.Firmware, 1);
    values.LockFilename = true;
    app.SavePackage(values, c.Device, c.WithSerial);

    ASSERT_EQ(files.Written.size(), 1u);
    // Starting from the values given, only three fields may change. The password, the page and the
    // lock must come through as they were.
    SettingsFile expected = values;
    expected.PackageEnabled = true;
    expected.FirmwareFilename = c.WrittenFirmware;
    expected.UsbDevice = c.WrittenDevice;
    EXPECT_EQ(files.Written[0], std::make_pair(Ini, expected));
    // The saving program itself goes on as the maker's: it writes an ordinary file at the end.
    EXPECT_TRUE(app.SavesAtClose());
}

// The package records its firmware's size and SHA-256 when it can read the file; a stamp that came
// with the values from an earlier file never survives a save without the file.
TEST(UpdaterApplication, PackageSaveStampsTheFirmwareItCanRead)
{
    // The digest is the well-known SHA-256 of the three bytes "abc", and the size is their count
    // as decimal text.
    const struct
    {
        const char* Name;
        bool Readable;
        std::string Size;
        std::string Sha256;
    } cases[] = {
        {"readable", true, "3", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"unreadable", false, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        FakeFileSystem files;
        // Stored under the full path, so the firmware has to be read by that name although the
        // package records only "app.hex".
        if (c.Readable)
            files.Contents["/fw/app.hex"] = "abc";
        UpdaterApplication app(files, Exe);
        app.Start({});
        app.ReadSettings("");
        app.SettingsShown();
        SettingsFile values = Plain("/fw/app.hex", 1);
        // A leftover stamp from another file. In the unreadable case both fields must come out
        // empty, not with these values.
        values.FirmwareSize = "99";
        values.FirmwareSha256 = std::string(64, '0');
        const SettingsFile written = app.SavePackage(values, std::nullopt, false);
        ASSERT_EQ(files.Written.size(), 1u);
        // The caller gets back exactly what was written, stamp and shortened name included.
        EXPECT_EQ(files.Written[0].second, written);
        EXPECT_EQ(written.FirmwareSize, c.Size);
        EXPECT_EQ(written.FirmwareSha256, c.Sha256);
    }
}

// Vendor and product are written as four upper-case hex digits each, so 0x05E1 becomes "05E1".
// WindowsPath has a serial number but does not ask for it, so it is left out; its backslashes are
// cut on every platform.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackageSave,
    ::testing::Values(
        PackageSaveCase{"NoDevice", "/home/hersteller/fw/app.hex", std::nullopt, true, "app.hex", ""},
        PackageSaveCase{"WindowsPath", "C:\\Pakete\\fw\\app.hex", Adapter, false, "app.hex", "16C0:05E1"},
        PackageSaveCase{"ThisDevice", "app.hex", Adapter, true, "app.hex", "16C0:05E1:QZ0007"},
        PackageSaveCase{"DeviceWithoutSerial", "app.hex", NoSerial, true, "app.hex", "16C0:05E1"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Start alone is not enough: without ReadSettings and SettingsShown the save is refused and the
// file stays untouched.
TEST(UpdaterApplication, PackageSaveIsRefusedBeforeTheFileWasShown)
{
    FakeFileSystem files;
    UpdaterApplication app(files, Exe);
    app.Start({});
    try
    {
        app.SavePackage(Plain("app.hex", 0), Adapter, true);
        FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ(e.what(), "Speichern unzulässig");
    }
    EXPECT_TRUE(files.Written.empty());
}

// The package's port: the first port its USB device provides, in the order given; none when the
// package names no device, names one unreadably, or its device is not there.
struct PortCase
{
    const char* Name;
    bool Package;
    std::string UsbDevice;
    std::optional<std::int32_t> Port;
};

class PackagePort : public ::testing::TestWithParam<PortCase>
{
};

// The port comes from the device the package names, looked up in the list of ports present.
TEST_P(PackagePort, FirstPortOfItsDevice)
{
    const PortCase& c = GetParam();
    // COM8 stands before COM7 on purpose of the order rule: both have the same vendor and product,
    // so "16C0:05E1" must give 8, the first match and not the lowest number. COM3 has no USB
    // identity and can never match.
    const std::vector<PortRecord> ports = {
        {"COM3", "/dev/ttyS2", "", std::nullopt},
        {"COM5", "/dev/ttyUSB0", "", UsbIdentity{0x0403, 0x6001, "A50285BI", "", ""}},
        {"COM8", "/dev/ttyUSB1", "", UsbIdentity{0x16C0, 0x05E1, "QZ0008", "", ""}},
        {"COM7", "/dev/ttyUSB2", "", UsbIdentity{0x16C0, 0x05E1, "QZ0007", "", ""}}};
    FakeFileSystem files;
    SettingsFile file = c.Package ? Package("app.hex", {}) : Plain("app.hex", 0);
    file.UsbDevice = c.UsbDevice;
    // A port number in the file, and one that is present as COM3. The cases without a match still
    // expect no port, so it does not serve as a fallback.
    file.ComPort = 3;
    files.Settings[Ini] = file;
    UpdaterApplication app(files, Exe);
    app.Start({});
    const SettingsRead read = app.ReadSettings("");
    if (read.Values.PackageEnabled)
        app.EnterPackage(read.Values);
    EXPECT_EQ(app.PackagePort(ports), c.Port);
}

// "16c0:5e1:qz0007" finds COM7: lower case and the missing leading zero do not matter. With a
// serial number the match is exact, so another unit of the same model, as in SerialNotThere, is
// not taken instead.
INSTANTIATE_TEST_SUITE_P(Cases, PackagePort,
                         ::testing::Values(PortCase{"Device", true, "16C0:05E1", 8},
                                           PortCase{"DeviceWithSerial", true, "16c0:5e1:qz0007", 7},
                                           PortCase{"OtherDevice", true, "0403:6001", 5},
                                           PortCase{"SerialNotThere", true, "16C0:05E1:QZ0001", std::nullopt},
                                           PortCase{"DeviceNotThere", true, "16C0:FFFF", std::nullopt},
                                           PortCase{"Unreadable", true, "kein Gerät", std::nullopt},
                                           PortCase{"NoDevice", true, "", std::nullopt},
                                           PortCase{"NoPackage", false, "16C0:05E1", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PackageRules, MiniGuiImpliesTheLocksAndTheRowStaysWithIt)
{
    // A file that is no package gives the default rules.
    EXPECT_EQ(PackageRules::Of(Plain("", 0)), PackageRules{});
    // LockFilename is off in this file, yet the rules below must have it on: MiniGUI alone brings
    // it, and with it the need for a firmware file.
    SettingsFile mini = Package("", {false, true});
    mini.LockPassword = mini.HidePassword = mini.HideAdvancedMode = true;
    const PackageRules rules = PackageRules::Of(mini);
    EXPECT_TRUE(rules.Active && rules.MiniGUI && rules.HideAdvanced && rules.LockFilename &&
                rules.LockPassword && rules.HidePassword && rules.FirmwareRequired());
    EXPECT_FALSE(rules.NoPasswordRow) << "the minimal window has its own layout";
    // The same password switches without MiniGUI. Here the password row does go, while the file
    // name stays free and a missing firmware file is no reason to refuse the start.
    SettingsFile lower = Package("", {});
    // ModalGUI is the setting behind the StayOnTop rule.
    lower.LockPassword = lower.HidePassword = lower.HideAdvancedMode = lower.ModalGUI = true;
    const PackageRules lowerRules = PackageRules::Of(lower);
    EXPECT_TRUE(lowerRules.NoPasswordRow && lowerRules.StayOnTop && lowerRules.HideAdvanced);
    EXPECT_FALSE(lowerRules.LockFilename || lowerRules.FirmwareRequired() || lowerRules.MiniGUI);
}

} // namespace
} // namespace quarzel::test
