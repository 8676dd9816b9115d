// Files dropped on the window: a firmware file as if chosen in the dialog, a settings file after a
// question; refused in a locked package and ignored during a run.
#include "window_fixture.h"

#include "main/control_factory.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace quarzel::test
{
namespace
{

class WindowDrop : public WindowFixture
{
  protected:
    // Drags the URLs over the window and drops them there, as the window system does; whether the
    // window took the drop. The drag's answer must agree with the drop's.
    bool Drop(MainWindow& w, const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &enter);
        QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &drop);
        QCoreApplication::processEvents();
        EXPECT_EQ(enter.isAccepted(), drop.isAccepted());
        return drop.isAccepted();
    }
    bool DropFile(MainWindow& w, const std::string& path)
    {
        return Drop(w, {QUrl::fromLocalFile(QString::fromStdString(path))});
    }
    std::string FirmwareName(MainWindow& w)
    {
        return Ctl<QLineEdit>(w, "edtFirmwareFilename")->text().toStdString();
    }
    void WritePackage(const std::string& switches)
    {
        WriteAll(File("pak.hex"), SmallHex());
        WriteAll(Ini(),
                 "[Quarzel]\nFirmwareFilename=pak.hex\nBootloaderPassword=Pak\n[PaketMode]\nEnabled=1\n" +
                     switches);
    }
};

TEST_F(WindowDrop, HexFileIsLoadedAsIfChosenInTheDialog)
{
    WriteAll(File("app.hex"), SmallHex());
    auto& w = Start();
    ASSERT_FALSE(w.Firmware().Loaded);
    EXPECT_TRUE(DropFile(w, File("app.hex")));
    EXPECT_EQ(FirmwareName(w), Native(File("app.hex")));
    EXPECT_TRUE(w.Firmware().Loaded);
    EXPECT_EQ(w.Firmware().UsedSize(), 32u);
    EXPECT_TRUE(Ctl<QPushButton>(w, "btnUpdateControl")->isEnabled());
    EXPECT_EQ(w.StatusText(), "Bereit, Firmware-Datei geladen (app.hex)");
    EXPECT_TRUE(DialogsRec.Boxes.empty());

    // The same file again is loaded again, as the dialog does: the file changed on the disk.
    WriteAll(File("app.hex"), ":0100000055AA\n:00000001FF\n");
    EXPECT_TRUE(DropFile(w, File("app.hex")));
    EXPECT_EQ(w.Firmware().UsedSize(), 1u);
}

TEST_F(WindowDrop, OnlyOneExistingHexOrIniFileIsTaken)
{
    WriteAll(File("app.hex"), SmallHex());
    WriteAll(File("other.hex"), SmallHex());
    WriteAll(File("notes.txt"), "x");
    std::filesystem::create_directory(File("folder.hex"));
    auto& w = Start();
    const struct
    {
        const char* what;
        QList<QUrl> urls;
    } cases[] = {
        {"two files", {QUrl::fromLocalFile(Q(File("app.hex"))), QUrl::fromLocalFile(Q(File("other.hex")))}},
        {"another kind of file", {QUrl::fromLocalFile(Q(File("notes.txt")))}},
        {"a missing file", {QUrl::fromLocalFile(Q(File("gone.hex")))}},
        {"a folder", {QUrl::fromLocalFile(Q(File("folder.hex")))}},
        {"no local file", {QUrl("https://example.com/app.hex")}},
        {"nothing", {}},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(Drop(w, c.urls)) << c.what;
        EXPECT_EQ(FirmwareName(w), "") << c.what;
        EXPECT_FALSE(w.Firmware().Loaded) << c.what;
    }
    EXPECT_TRUE(DialogsRec.Boxes.empty());
    // Upper-case extensions are taken as the dialog's filter takes them.
    WriteAll(File("UPPER.HEX"), SmallHex());
    EXPECT_TRUE(DropFile(w, File("UPPER.HEX")));
    EXPECT_TRUE(w.Firmware().Loaded);
}

TEST_F(WindowDrop, LockedPackageRefusesHexAndAnyPackageRefusesSettings)
{
    WriteAll(File("app.hex"), SmallHex());
    WriteAll(File("other.ini"), "[Quarzel]\nBootloaderPassword=Other\n");
    for (const char* switches : {"LockFilename=1\n", "MiniGUI=1\n"})
    {
        WritePackage(switches);
        auto& w = Start();
        ASSERT_TRUE(w.IsPackageModeActive()) << switches;
        EXPECT_FALSE(DropFile(w, File("app.hex"))) << switches;
        EXPECT_EQ(FirmwareName(w), Native(File("pak.hex"))) << switches;
        EXPECT_FALSE(DropFile(w, File("other.ini"))) << switches;
        EXPECT_EQ(w.GetSettingsFilename(), Ini()) << switches;
        EXPECT_TRUE(DialogsRec.Boxes.empty()) << switches;
        Window.reset();
    }
    // A package that does not lock the file name takes a firmware file, but never settings.
    WritePackage("");
    auto& w = Start();
    EXPECT_TRUE(DropFile(w, File("app.hex")));
    EXPECT_EQ(FirmwareName(w), Native(File("app.hex")));
    EXPECT_FALSE(DropFile(w, File("other.ini")));
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtBootloaderPassword")->text(), "Pak");
}

TEST_F(WindowDrop, DropDuringARunIsIgnored)
{
    // No device behind COM250: the run fails at opening the port, with a box while it runs.
    Ports = {{"\\Device\\quarzel-none", "COM250"}};
    WriteAll(File("app.hex"), SmallHex());
    WriteAll(File("other.hex"), SmallHex());
    WriteAll(File("other.ini"), "[Quarzel]\nBootloaderPassword=Other\n");
    auto& w = Start();
    ASSERT_TRUE(DropFile(w, File("app.hex")));
    Ctl<QLineEdit>(w, "edtBootloaderPassword")->setText("pw");
    int dropsDuringRun = 0;
    DialogsRec.OnBox = [&]
    {
        if (!w.IsUpdateRunning() || dropsDuringRun > 0)
            return;
        ++dropsDuringRun;
        const std::size_t boxes = DialogsRec.Boxes.size();
        EXPECT_FALSE(DropFile(w, File("other.hex")));
        EXPECT_FALSE(DropFile(w, File("other.ini")));
        EXPECT_EQ(DialogsRec.Boxes.size(), boxes);
        EXPECT_EQ(FirmwareName(w), Native(File("app.hex")));
    };
    RunUpdate(w);
    DialogsRec.OnBox = nullptr;
    EXPECT_EQ(dropsDuringRun, 1);
    EXPECT_FALSE(w.IsUpdateRunning());
    EXPECT_EQ(FirmwareName(w), Native(File("app.hex")));
    EXPECT_EQ(w.GetSettingsFilename(), Ini());
    // Afterwards drops are taken again.
    EXPECT_TRUE(DropFile(w, File("other.hex")));
    EXPECT_EQ(FirmwareName(w), Native(File("other.hex")));
}

TEST_F(WindowDrop, SettingsFileIsLoadedOnlyAfterYes)
{
    WriteAll(File("other.ini"), "[Quarzel]\nBootloaderPassword=Other\n[Advanced]\nConnectTries=7\n");
    const std::string dropped = Native(File("other.ini"));
    auto& w = Start();
    const QString passwordBefore = Ctl<QLineEdit>(w, "edtBootloaderPassword")->text();
    ASSERT_NE(passwordBefore, "Other");
    DialogsRec.Answers = {mb::IdNo};
    EXPECT_TRUE(DropFile(w, File("other.ini")));
    ASSERT_EQ(DialogsRec.Boxes.size(), 1u);
    EXPECT_EQ(DialogsRec.Boxes[0].Text, "Einstellungen aus \"" + dropped + "\" laden?");
    EXPECT_EQ(DialogsRec.Boxes[0].Caption, "Quarzel");
    EXPECT_EQ(DialogsRec.Boxes[0].Flags, mb::YesNo | mb::IconQuestion | mb::DefButton2);
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtBootloaderPassword")->text(), passwordBefore);
    EXPECT_EQ(w.GetSettingsFilename(), Ini());

    DialogsRec.Answers = {mb::IdYes};
    EXPECT_TRUE(DropFile(w, File("other.ini")));
    EXPECT_EQ(DialogsRec.Boxes.size(), 2u);
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtBootloaderPassword")->text(), "Other");
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtConnectTries")->text(), "7");
    // As with a settings file named on the command line, that file is written at exit.
    EXPECT_EQ(w.GetSettingsFilename(), dropped);
    Close();
    EXPECT_NE(ReadFile(File("other.ini")).find("BootloaderPassword=Other"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Ini()));
}

} // namespace
} // namespace quarzel::test
