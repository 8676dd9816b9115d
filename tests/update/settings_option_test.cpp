// The option table that the settings file, the window and the command line share, and the rule
// that finds a package's firmware.
#include "update/package_firmware_path.h"
#include "update/settings_option.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <type_traits>
#include <variant>

namespace quarzel
{
namespace
{

TEST(SettingsOptions, EveryKeyOnce)
{
    std::set<std::string> keys;
    for (const SettingsOption& option : SettingsOption::All())
        EXPECT_TRUE(keys.insert(std::string(option.Section) + "/" + option.Key).second) << option.Key;
    // The 28 keys of the file format and a package's optional UsbDevice, FirmwareSize, FirmwareSha256.
    EXPECT_EQ(keys.size(), 31u);
    EXPECT_TRUE(keys.contains("PaketMode/UsbDevice"));
    EXPECT_TRUE(keys.contains("PaketMode/FirmwareSize"));
    EXPECT_TRUE(keys.contains("PaketMode/FirmwareSha256"));
}

TEST(SettingsOptions, InputOfARunFollowsTheSettings)
{
    SettingsFile s;
    UpdateOptions in = UpdateOptionsFromSettings(s);
    EXPECT_FALSE(in.ComPort);
    EXPECT_EQ(in.BaudRate, 115200);
    EXPECT_EQ(in.Password, "Kivo");
    EXPECT_EQ(in.ConnectTries, 250);
    EXPECT_EQ(in.KeyFormat, FirmwareKeyFormat::Ascii);
    EXPECT_TRUE(in.ToggleDTR);
    EXPECT_FALSE(in.AdvancedMode);

    s.ComPort = 7;
    s.AdvancedEnabled = true;
    s.FirmwareKeyParseMode = 1;
    s.FirmwareKeyOnce = false;
    s.ConnectTries = 12;
    s.InvertCom = true;
    s.FirmwareKey = "$48$69";
    in = UpdateOptionsFromSettings(s);
    EXPECT_EQ(in.ComPort, 7);
    EXPECT_TRUE(in.AdvancedMode);
    EXPECT_EQ(in.KeyFormat, FirmwareKeyFormat::Hex);
    EXPECT_FALSE(in.FirmwareKeyOnce);
    EXPECT_EQ(in.ConnectTries, 12);
    EXPECT_TRUE(in.InvertCom);
    EXPECT_EQ(in.FirmwareKeyText, "$48$69");
}

// A row whose field types do not fit would drop its value without a word.
TEST(SettingsOptions, EveryOptionOfARunTakesItsValueFromTheFile)
{
    const UpdateOptions defaults = UpdateOptionsFromSettings(SettingsFile{});
    for (const SettingsOption& option : SettingsOption::All())
    {
        if (std::holds_alternative<std::monostate>(option.Option))
            continue;
        SettingsFile s;
        std::visit(
            [&](auto field)
            {
                using Value = std::remove_reference_t<decltype(s.*field)>;
                if constexpr (std::is_same_v<Value, bool>)
                    s.*field = !(s.*field);
                else if constexpr (std::is_same_v<Value, std::int32_t>)
                    s.*field = option.Kind == OptionKind::Choice ? 1 : 9600;
                else
                    s.*field = "x";
            },
            option.Field);
        EXPECT_NE(UpdateOptionsFromSettings(s), defaults) << option.Section << "/" << option.Key;
    }
}

// A number of the file through its option's rule: what the rule does not take gives what the window
// would show (the default rate, the default or the most attempts).
TEST(SettingsOptions, FileNumbersGoThroughTheirRules)
{
    const struct
    {
        std::int32_t SettingsFile::*Field;
        std::int32_t Value;
        std::int32_t Used;
    } cases[] = {
        {&SettingsFile::BaudRate, 9600, 9600},
        {&SettingsFile::BaudRate, 128000, 128000},
        {&SettingsFile::BaudRate, 12345, 115200},
        {&SettingsFile::BaudRate, 1, 115200},
        {&SettingsFile::BaudRate, 4000000, 115200},
        {&SettingsFile::BaudRate, 0, 115200},
        {&SettingsFile::BaudRate, -1, 115200},
        {&SettingsFile::ConnectTries, 12, 12},
        {&SettingsFile::ConnectTries, 9999, 9999},
        {&SettingsFile::ConnectTries, 10000, 9999},
        {&SettingsFile::ConnectTries, 2147483647, 9999},
        {&SettingsFile::ConnectTries, 0, 250},
        {&SettingsFile::ConnectTries, -2147483647 - 1, 250},
    };
    for (const auto& c : cases)
    {
        SettingsFile s;
        s.*c.Field = c.Value;
        const UpdateOptions in = UpdateOptionsFromSettings(s);
        const std::optional<std::int32_t> used =
            c.Field == &SettingsFile::BaudRate ? in.BaudRate : std::optional(in.ConnectTries);
        EXPECT_EQ(used, c.Used) << c.Value;
    }
}

// The command line walks the rows' flags: each flag once, with a help text, grouped only with a flag
// of the table, and every flag of `quarzel-cli update` that gives an option is here.
TEST(SettingsOptions, FlagsOfTheTable)
{
    std::set<std::string> names;
    std::set<int> places;
    for (const SettingsOption& option : SettingsOption::All())
    {
        const OptionFlag& flag = option.Flag;
        if (flag.Form == FlagForm::Value || flag.Form == FlagForm::Switch)
        {
            EXPECT_TRUE(names.insert(flag.Name).second) << flag.Name;
            EXPECT_TRUE(places.insert(flag.Place).second) << flag.Name;
            EXPECT_TRUE(std::string(flag.Help.name).starts_with("cli.rshelp")) << flag.Name;
            // A value flag of a number needs a rule that says which numbers.
            if (flag.Form == FlagForm::Value && option.Kind != OptionKind::Text)
            {
                EXPECT_TRUE(option.Rule->Numeric()) << flag.Name;
            }
        }
        else
        {
            EXPECT_EQ(flag.Help.name, std::string()) << option.Key;
        }
    }
    for (const SettingsOption& option : SettingsOption::All())
    {
        if (*option.Flag.Needs)
        {
            EXPECT_TRUE(names.contains(option.Flag.Needs)) << option.Flag.Name;
        }
        if (option.Flag.Form == FlagForm::With)
        {
            EXPECT_TRUE(names.contains(option.Flag.Name)) << option.Key;
        }
    }
    EXPECT_EQ(names, (std::set<std::string>{"--baud", "--password", "--tries", "--one-wire", "--no-dtr",
                                            "--invert", "--key", "--key-hex", "--key-every-tenth",
                                            "--no-program", "--no-verify", "--no-start", "--no-log"}));
}

TEST(SettingsOptions, ResetSectionTouchesOnlyThatSection)
{
    SettingsFile s;
    s.BaudRate = 9600;
    s.ToggleDTR = false;
    s.BootloaderPassword = "Geheim";
    s.MiniGUI = true;
    ResetSection(s, "Advanced");
    EXPECT_EQ(s.BaudRate, 115200);
    EXPECT_TRUE(s.ToggleDTR);
    EXPECT_EQ(s.BootloaderPassword, "Geheim");
    EXPECT_TRUE(s.MiniGUI);
}

struct PathCase
{
    const char* Name;
    std::string Firmware; // as the package names it
    bool Beside;          // the file lies beside the settings file
    const char* Expected; // "beside": the path beside the settings file; else the name as it stands
};

class PackageFirmware : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(PackageFirmware, BesideTheSettingsFileFirstThenAsItStands)
{
    const PathCase& c = GetParam();
    test::TempDir folder;
    std::filesystem::create_directories(folder.Path() / "pak" / "fw");
    const std::string settings = (folder.Path() / "pak" / "Quarzel.ini").string();
    if (c.Beside)
        folder.Write("pak/" + c.Firmware, ":00000001FF\n");
    const std::string expected =
        std::string(c.Expected) == "beside"
            ? (folder.Path() / "pak" / c.Firmware).lexically_normal().make_preferred().string()
            : c.Firmware;
    EXPECT_EQ(PackageFirmwarePath(settings, c.Firmware), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, PackageFirmware,
                         ::testing::Values(PathCase{"BareNameBeside", "app.hex", true, "beside"},
                                           PathCase{"BareNameElsewhere", "app.hex", false, "as is"},
                                           PathCase{"FoldersBeside", "fw/app.hex", true, "beside"},
                                           PathCase{"FoldersElsewhere", "fw/app.hex", false, "as is"},
                                           PathCase{"UpAndBackBeside", "../pak/fw/app.hex", true, "beside"},
                                           PathCase{"Empty", "", false, "as is"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PackageFirmware, AnAbsoluteNameStandsAsItIs)
{
    test::TempDir folder;
    const std::string hex = folder.Write("app.hex", ":00000001FF\n").string();
    EXPECT_EQ(PackageFirmwarePath(folder.File("other/Quarzel.ini"), hex), hex);
}

} // namespace
} // namespace quarzel
