// What the window shows of a name or a text, apart from what it keeps: file names with the system's
// separators, the read-only file field, a status text too long for the minimal window.
#include "window_fixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

namespace quarzel::test
{
namespace
{

std::string LineEnd()
{
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

class WindowDisplay : public WindowFixture
{
  protected:
    WindowDisplay()
    {
        Hex = File("app.hex");
        WriteAll(Hex, SmallHex());
    }
    std::string Hex;
};

// The settings file may hold "C:/fw/app.hex": the field shows "C:\fw\app.hex" under Windows, and
// the file keeps the name as it was.
TEST_F(WindowDisplay, FileNameShownWithTheSystemsSeparatorsAndKeptAsGiven)
{
    WriteAll(Ini(), "[Quarzel]\nFirmwareFilename=" + Hex + "\n");
    auto& w = Start();
    ASSERT_TRUE(w.Firmware().Loaded);
    auto* field = Ctl<QLineEdit>(w, "edtFirmwareFilename");
    EXPECT_EQ(field->text(), QDir::toNativeSeparators(QString::fromStdString(Hex)));
    EXPECT_EQ(w.ReadUpdateOptions().FirmwareFilename, Hex);
    Close();
    EXPECT_NE(ReadFile(Ini()).find("FirmwareFilename=" + Hex + LineEnd()), std::string::npos)
        << ReadFile(Ini());
}

// Text put into the field directly is the name as it stands.
TEST_F(WindowDisplay, TextSetInTheFieldIsTheName)
{
    auto& w = Start();
    Ctl<QLineEdit>(w, "edtFirmwareFilename")->setText(QString::fromStdString(Hex));
    EXPECT_TRUE(w.Firmware().Loaded);
    EXPECT_EQ(w.ReadUpdateOptions().FirmwareFilename, Hex);
    Ctl<QLineEdit>(w, "edtFirmwareFilename")->setText(QString());
    EXPECT_FALSE(w.Firmware().Loaded);
    EXPECT_EQ(w.ReadUpdateOptions().FirmwareFilename, "");
}

TEST_F(WindowDisplay, FirmwareFieldLooksReadOnlyAndItsTextStaysSelectable)
{
    auto& w = Start();
    auto* field = Ctl<QLineEdit>(w, "edtFirmwareFilename");
    field->setText(QString::fromStdString(Hex));
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_TRUE(field->isEnabled());
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        EXPECT_EQ(field->palette().color(group, QPalette::Base),
                  field->palette().color(group, QPalette::Window));
    // An ordinary edit keeps its white field.
    auto* password = Ctl<QLineEdit>(w, "edtBootloaderPassword");
    EXPECT_NE(password->palette().color(QPalette::Base), password->palette().color(QPalette::Window));
    field->selectAll();
    EXPECT_EQ(field->selectedText(), field->text());
}

// The minimal window is 355 pixels wide: the status text ends in "…" inside it and stays whole.
TEST_F(WindowDisplay, MinimalWindowKeepsALongStatusTextInsideTheBar)
{
    WriteAll(Ini(), "[Quarzel]\nFirmwareFilename=app.hex\n[PaketMode]\nEnabled=1\nMiniGUI=1\n");
    auto& w = Start();
    const std::string busy = "Firmware-Update wird ausgeführt, Benutzeroberfläche ist deaktiviert!";
    w.EnterBusy(false);
    EXPECT_EQ(w.StatusText(), busy);
    auto* bar = Ctl<QStatusBar>(w, "StatusBar");
    auto* panel = Ctl<QLabel>(w, "StatusBarPanel0");
    QCoreApplication::processEvents();
    EXPECT_LE(bar->geometry().right(), w.width() - 1);
    EXPECT_LE(panel->mapTo(&w, panel->rect().bottomRight()).x(), w.width() - 1);
    EXPECT_GT(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width());
    w.LeaveBusy(false);
}

} // namespace
} // namespace quarzel::test
