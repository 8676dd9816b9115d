// A package that records its firmware's size and SHA-256 refuses a firmware file that differs.

#include "window_fixture.h"

#include "update/package_firmware_check.h"
#include "update/settings_file.h"

#include <QLineEdit>
#include <QPushButton>

namespace quarzel::test
{
namespace
{

// Another valid Intel-Hex file, of other bytes than SmallHex.
const std::string OtherHex = ":0400000001020304F2\n:00000001FF\n";

struct FirmwareCase
{
    const char* Name;
    const char* Switches;
    bool Recorded;       // the package records SmallHex's size and SHA-256
    std::string Shipped; // the firmware file beside it
    bool Refused;
};

const FirmwareCase FirmwareCases[] = {
    {"IntactMinimalWindow", "MiniGUI=1\n", true, SmallHex(), false},
    {"IntactNormalWindow", "", true, SmallHex(), false},
    {"DamagedMinimalWindow", "MiniGUI=1\n", true, OtherHex, true},
    {"DamagedLockedName", "LockFilename=1\n", true, OtherHex, true},
    // Without the switches a missing firmware leaves the field empty; a damaged one must not be
    // offered for an update either.
    {"DamagedNormalWindow", "", true, OtherHex, true},
    // Refused before it is loaded: no loader message comes first.
    {"DamagedDoesNotLoad", "MiniGUI=1\n", true, ":10000000000102", true},
    {"NotRecordedAsBefore", "MiniGUI=1\n", false, OtherHex, false},
};

class PackageFirmware : public WindowFixture, public ::testing::WithParamInterface<FirmwareCase>
{
};

TEST_P(PackageFirmware, DamagedIsRefusedLikeMissing)
{
    const FirmwareCase& c = GetParam();
    SettingsFile recorded;
    StampPackageFirmware(recorded, SmallHex());
    WriteAll(Ini(), std::string("[Quarzel]\nFirmwareFilename=pak.hex\n[PaketMode]\nEnabled=1\n") +
                        c.Switches +
                        (c.Recorded ? "FirmwareSize=" + recorded.FirmwareSize +
                                          "\nFirmwareSha256=" + recorded.FirmwareSha256 + "\n"
                                    : ""));
    WriteAll(File("pak.hex"), c.Shipped);

    auto& w = Start();
    if (c.Refused)
    {
        ASSERT_EQ(DialogsRec.Boxes.size(), 1u);
        EXPECT_EQ(DialogsRec.Boxes[0].Text,
                  "Die mitgelieferte Firmware-Datei ist beschädigt.\r\n"
                  "Wahrscheinlich wurde das Update-Paket unvollständig heruntergeladen.\r\n"
                  "\r\nDas Programm wird jetzt beendet.");
        EXPECT_EQ(DialogsRec.Boxes[0].Flags, mb::IconError);
        EXPECT_EQ(Shell.Terminations, 1);
        EXPECT_TRUE(w.isHidden());
    }
    else
    {
        EXPECT_TRUE(DialogsRec.Boxes.empty());
        EXPECT_EQ(Shell.Terminations, 0);
        EXPECT_TRUE(w.Firmware().Loaded);
        EXPECT_TRUE(Ctl<QPushButton>(w, "btnUpdateControl")->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageFirmware, ::testing::ValuesIn(FirmwareCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quarzel::test
