// The settings file through the window, the reset button and package mode.
#include "window_fixture.h"

#include "main/fit_label.h"
#include "main/option_controls.h"
#include "tests/support/utf16_file_bytes.h"
#include "update/option_rule.h"
#include "update/settings_file.h"
#include "update/settings_option.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <optional>
#include <set>
#include <string>

namespace quarzel::test
{
namespace
{

using WindowSettings = WindowFixture;

// The settings file as written on this platform (lines end in CR LF on Windows).
std::string DefaultFile(int comPort, const std::string& firmware = "", int page = 0)
{
    // The tests compare this text with the written file as a whole, so key order, the section
    // split and the final line break all count. A new key or a changed default has to be entered
    // here too. DefaultFile(3) gives ComPort=3, an empty FirmwareFilename and Page=0.
    std::string text =
        "[Quarzel]\nComPort=" + std::to_string(comPort) +
        "\nBootloaderPassword=Kivo\nFirmwareFilename=" + firmware + "\nPage=" + std::to_string(page) +
        "\n[Advanced]\nBaudRate=115200\nFirmwareKeyParseMode=0\nShowMemory=0\nHideMessages=0\nEnabled=0\n"
        "ProgramWrite=1\nProgramVerify=1\nProgramStart=1\nReloadFile=1\nDetectOneWire=0\nToggleDTR=1\n"
        "InvertCom=0\nEnableFirmwareKey=0\nFirmwareKeyOnce=1\nSaveLog=1\nFirmwareKey=\nConnectTries=250\n"
        "[PaketMode]\nEnabled=0\nMiniGUI=0\nModalGUI=0\nHideAdvancedMode=0\nLockFilename=0\nLockPassword="
        "0\n"
        "HidePassword=0\n";
#ifdef _WIN32
    // Inserting the carriage return moves the line feed one place on, so the search goes on two
    // places after the old position. In "a\nb" the line feed is at 1; after the insert it is at 2
    // and the next search begins at 3. Resuming at 1 or 2 would find the same line feed again and
    // never end.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.insert(at, 1, '\r');
#endif
    return text;
}

// The line end of a written settings file.
std::string LineEnd()
{
#ifdef _WIN32
    return "\r\n";
#else
    return "\n";
#endif
}

// With no settings file the start must still succeed, and the exit must write every key, not just
// those that were touched. Port 3 comes from the window and not from a file; the reset test
// expects the same number.
TEST_F(WindowSettings, NoFileAtStartGivesTheDefaultFileAtExit)
{
    auto& w = Start();
    EXPECT_EQ(Ctl<QTabWidget>(w, "PageControl")->currentWidget(), Ctl<QWidget>(w, "TabUpdate"));
    Close();
    EXPECT_EQ(ReadFile(Ini()), DefaultFile(3));
}

TEST_F(WindowSettings, ValuesRoundTripThroughTheControls)
{
    // The firmware file has to exist before Start, because the window loads the file named in the
    // settings while it starts; the checks on Firmware().Loaded and the update button depend on
    // that.
    const std::string hex = File("fw.hex");
    WriteAll(hex, SmallHex());
    SettingsFile s;
    s.ComPort = 7;
    s.BootloaderPassword = "Geheim";
    s.FirmwareFilename = hex;
    // Page 1 opens TabAdvanced only because AdvancedEnabled is set as well. StartPageAndFallbacks
    // has the same page without it and lands on TabUpdate.
    s.Page = 1;
    s.BaudRate = 9600;
    s.FirmwareKeyParseMode = 1;
    s.AdvancedEnabled = true;
    s.ProgramStart = false;
    s.HideMessages = true;
    s.ToggleDTR = false;
    s.EnableFirmwareKey = true;
    s.FirmwareKeyOnce = false;
    s.FirmwareKey = "$48$69";
    s.ConnectTries = 12;
    WriteSettingsFile(Ini(), s);

    auto& w = Start();
    EXPECT_EQ(Ctl<QComboBox>(w, "cmbComPort")->currentData().toInt(), 7);
    EXPECT_EQ(Ctl<QComboBox>(w, "cmbBaudRate")->currentData().toInt(), 9600);
    EXPECT_EQ(Ctl<QTabWidget>(w, "PageControl")->currentWidget(), Ctl<QWidget>(w, "TabAdvanced"));
    EXPECT_TRUE(Ctl<QRadioButton>(w, "rdbFWKeyTenth")->isChecked());
    EXPECT_TRUE(Ctl<QLineEdit>(w, "edtFWKey")->isEnabled());
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtConnectTries")->text(), "12");
    EXPECT_TRUE(w.Firmware().Loaded);
    EXPECT_TRUE(Ctl<QPushButton>(w, "btnUpdateControl")->isEnabled());
    Close();
    // Nothing was changed in the window, so the file must come back equal in every compared field.
    // This also catches a value that is shown correctly but lost on saving, including fields that
    // no check above looks at.
    EXPECT_EQ(ReadSettingsFile(Ini()), s);
}

// The window and the command line start a run from the same file: both give the same options.
TEST_F(WindowSettings, ControlsGiveTheOptionsOfTheFile)
{
    const std::string hex = File("fw.hex");
    WriteAll(hex, SmallHex());
    SettingsFile s;
    s.ComPort = 7;
    s.BootloaderPassword = "Geheim";
    s.FirmwareFilename = hex;
    s.BaudRate = 9600;
    s.FirmwareKeyParseMode = 1;
    s.AdvancedEnabled = true;
    // From here to FirmwareKeyOnce each switch is the opposite of its value in DefaultFile. A
    // control that is not filled from the file, or not read for the run, therefore shows up as a
    // difference instead of matching by chance.
    s.ProgramVerify = false;
    s.ReloadFile = false;
    s.DetectOneWire = true;
    s.InvertCom = true;
    s.SaveLog = false;
    s.ToggleDTR = false;
    s.EnableFirmwareKey = true;
    s.FirmwareKeyOnce = false;
    s.FirmwareKey = "$48$69";
    s.ConnectTries = 12;
    WriteSettingsFile(Ini(), s);

    auto& w = Start();
    // The two sides take separate paths: ReadUpdateOptions collects the values from the window's
    // controls, UpdateOptionsFromSettings takes them straight from the struct. An option added to
    // only one of them makes the comparison fail once its value here differs from the default.
    const UpdateOptions read = w.ReadUpdateOptions();
    const UpdateOptions expected = UpdateOptionsFromSettings(s);
    EXPECT_EQ(read, expected);
    EXPECT_FALSE(read.PackageModeActive);
}

TEST_F(WindowSettings, EveryOptionShownHasItsOwnControl)
{
    auto& w = Start();
    // Collects the control names met so far, so that a second option with the same name is
    // noticed.
    std::set<std::string> controls;
    for (const SettingsOption& option : SettingsOption::All())
    {
        const std::string name = OptionControls::ControlName(option);
        // The start page and the package device are the two uses without a control of their own.
        // For them the name must be empty, and for every other use it must not be; the comparison
        // below checks both directions at once.
        const bool shown = option.Use != OptionUse::StartPage && option.Use != OptionUse::PackageDevice;
        EXPECT_EQ(!name.empty(), shown) << option.Section << "/" << option.Key;
        if (name.empty())
            continue;
        // The insert reports false for a name already in the set. Two options sharing one control
        // would overwrite each other when the window is filled or read.
        EXPECT_TRUE(controls.insert(name).second) << name;
        // The lookup goes by Qt object name, so renaming a control in the window without changing
        // OptionControls is caught here.
        EXPECT_NE(w.findChild<QWidget*>(QString::fromStdString(name)), nullptr) << name;
    }
}

TEST_F(WindowSettings, StartPageAndFallbacks)
{
    // Each entry here is well formed as a line but unusable as a value: a page whose tab is
    // hidden, a port that is not in the list, a count of zero and a switch that is not a number.
    WriteAll(Ini(), "[Quarzel]\nPage=1\nComPort=99\n[Advanced]\nConnectTries=0\nToggleDTR=x1\n");
    auto& w = Start();
    // Page 1 needs advanced mode; a vanished port leaves the first entry.
    EXPECT_EQ(Ctl<QTabWidget>(w, "PageControl")->currentWidget(), Ctl<QWidget>(w, "TabUpdate"));
    EXPECT_EQ(Ctl<QComboBox>(w, "cmbComPort")->currentIndex(), 0);
    // Zero attempts is not accepted, and the field shows the default of 250 instead.
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtConnectTries")->text(), "250");
    // An unreadable switch counts as off and does not fall back to its default: ToggleDTR is 1 in
    // the default file, yet "x1" leaves the box unchecked.
    EXPECT_FALSE(Ctl<QCheckBox>(w, "ckbToggleDTR")->isChecked());
    // Closing on "Sonstiges" while "Erweitert" is hidden stores 1.
    Ctl<QTabWidget>(w, "PageControl")->setCurrentWidget(Ctl<QWidget>(w, "TabInfo"));
    Close();
    // The same number stands for TabAdvanced when advanced mode is on. Read back with advanced
    // mode off, it opens TabUpdate, as at the start of this test, so the "Sonstiges" tab is not
    // reopened in that case.
    EXPECT_EQ(ReadSettingsFile(Ini()).Page, 1);
}

// The file's numbers and the run: a rate the list lacks leaves the default selected (the rule the
// command line follows); a count of attempts is shown as the file has it (not cut) and the run's
// options take effect within the bound.
TEST_F(WindowSettings, FileNumbersAndTheRunsBounds)
{
    // 2147483647 is the largest value of a signed 32-bit integer, so the count still parses as a
    // number and has to be limited by the bound, not by a failed conversion.
    WriteAll(Ini(), "[Advanced]\nEnabled=1\nBaudRate=12345\nConnectTries=2147483647\n");
    auto& w = Start();
    EXPECT_EQ(Ctl<QComboBox>(w, "cmbBaudRate")->currentData().toInt(), 115200);
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtConnectTries")->text(), "2147483647");
    const UpdateOptions read = w.ReadUpdateOptions();
    EXPECT_EQ(read.BaudRate, 115200);
    // The limit is applied by EffectiveOptions. The field above keeps the large number, so closing
    // the window need not change what the user's file says.
    EXPECT_EQ(EffectiveOptions(read).ConnectTries, MaxConnectTries);
}

TEST_F(WindowSettings, UnreadableFileIsReportedAndNeverOverwritten)
{
    // A folder with the settings file's name exists but cannot be read as a file. This forces the
    // load error on each platform without depending on access rights.
    std::filesystem::create_directory(Ini());
    auto& w = Start();
    EXPECT_FALSE(w.IsSettingsLoaded());
    ASSERT_EQ(DialogsRec.Messages.size(), 1u);
    EXPECT_EQ(DialogsRec.Messages[0],
              "Fehler beim Laden der Programmeinstellungen:\r\nDatei konnte nicht geladen werden!");
    // The calls after reading were skipped: the tab and the key controls keep their design state.
    EXPECT_TRUE(
        Ctl<QTabWidget>(w, "PageControl")
            ->isTabVisible(Ctl<QTabWidget>(w, "PageControl")->indexOf(Ctl<QWidget>(w, "TabAdvanced"))));
    EXPECT_TRUE(Ctl<QLineEdit>(w, "edtFWKey")->isEnabled());
    Close();
    // The count is still 1 after closing, so no save was tried and failed: a failed save adds a
    // message of its own, as the line break test shows. A failed load thus blocks the save at
    // exit, which would otherwise replace the user's file with defaults.
    EXPECT_EQ(DialogsRec.Messages.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(Ini()));
}

TEST_F(WindowSettings, EmptiedConnectTriesFieldIsStoredAsTheDefault)
{
    auto& w = Start();
    // An empty field holds no number. The save must neither complain nor store 0, but write 250.
    Ctl<QLineEdit>(w, "edtConnectTries")->clear();
    Close();
    EXPECT_TRUE(DialogsRec.Messages.empty());
    EXPECT_EQ(ReadSettingsFile(Ini()).ConnectTries, 250);
}

TEST_F(WindowSettings, ResetButtonRestoresDefaultsAndWritesTheFile)
{
    WriteAll(Ini(), "[Quarzel]\nComPort=7\nBootloaderPassword=X\n[Advanced]\nEnabled=1\nInvertCom=1\n");
    auto& w = Start();
    // Package mode is switched on first so that the reset has something to undo there; the check
    // that ckbPakMiniGUI is disabled relies on it.
    Ctl<QCheckBox>(w, "ckbEnablePaketMode")->setChecked(true);
    // The one queued answer belongs to the first click, which must change nothing, so the password
    // is still X. The second click has no answer queued and goes through with the reset.
    DialogsRec.Answers = {mb::IdNo};
    Ctl<QPushButton>(w, "btnClearSettings")->click();
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtBootloaderPassword")->text(), "X");
    Ctl<QPushButton>(w, "btnClearSettings")->click();
    ASSERT_EQ(DialogsRec.Boxes.size(), 2u);
    EXPECT_EQ(DialogsRec.Boxes[1].Text, "Einstellungen wirklich zurücksetzen?");
    EXPECT_EQ(DialogsRec.Boxes[1].Caption, "Quarzel");
    // Of the two buttons the second is No, so pressing Enter without reading the question keeps
    // the settings.
    EXPECT_EQ(DialogsRec.Boxes[1].Flags, mb::YesNo | mb::IconQuestion | mb::DefButton2);
    EXPECT_FALSE(Ctl<QCheckBox>(w, "ckbAdvancedMode")->isChecked());
    EXPECT_FALSE(
        Ctl<QTabWidget>(w, "PageControl")
            ->isTabVisible(Ctl<QTabWidget>(w, "PageControl")->indexOf(Ctl<QWidget>(w, "TabAdvanced"))));
    EXPECT_FALSE(Ctl<QCheckBox>(w, "ckbPakMiniGUI")->isEnabled());
    // The file is read before the window closes, so the button itself must have written it. The
    // port is back at 3 although the file had 7.
    EXPECT_EQ(ReadFile(Ini()), DefaultFile(3));
}

// Other tools write the file in the Windows code page: its values are shown as text, the firmware
// file is found by its name, the password and key are sent as the file's bytes (as the command line
// sends them), and what the user did not change is written back byte for byte.
TEST_F(WindowSettings, CodePageValuesAreShownSentAndKeptByteForByte)
{
    // On disk the name is UTF-8, with C3 A4 for the umlaut, while the settings text below names
    // the same file with the single byte E4. Loading works only if the window converts the name
    // before opening it.
    const std::string hex = File("K\xC3\xA4se.hex");
    WriteAll(hex, SmallHex());
    // In the key the letter A is written as \x41 on purpose: a hex escape takes in every hex digit
    // that follows, so "\xB5A" would be read as one oversized escape. The "s" after \xE4 is no hex
    // digit and needs no such care.
    const std::string codePage =
        "[Quarzel]\nComPort=7\nBootloaderPassword=K\xE4se\nFirmwareFilename=" + File("K\xE4se.hex") +
        "\n[Advanced]\nEnabled=1\nEnableFirmwareKey=1\nFirmwareKey=\xB5\x41\n";
    WriteAll(Ini(), codePage);

    auto& w = Start();
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtBootloaderPassword")->text(), QString::fromUtf8("K\xC3\xA4se"));
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtFWKey")->text(), QString::fromUtf8("\xC2\xB5\x41"));
    EXPECT_TRUE(w.Firmware().Loaded);
    const UpdateOptions read = w.ReadUpdateOptions();
    UpdateOptions expected = UpdateOptionsFromSettings(ParseSettingsText(codePage));
    // The file name is the one field that differs between the two paths: the parsed text still has
    // the byte E4, while the window gives the converted name that it opened.
    expected.FirmwareFilename = hex;
    EXPECT_EQ(read, expected);
    EXPECT_EQ(read.Password, "K\xE4se");
    Close();
    const std::string saved = ReadFile(Ini());
    // Key, value and line end are searched for as one piece, so a value with extra bytes behind it
    // does not pass. The elements are spelled as std::string because the list's type is deduced
    // from them, and a bare literal among strings would not compile.
    for (const std::string& line :
         {std::string("BootloaderPassword=K\xE4se"), "FirmwareFilename=" + File("K\xE4se.hex"),
          std::string("FirmwareKey=\xB5\x41")})
        EXPECT_NE(saved.find(line + LineEnd()), std::string::npos) << line;

    // A value the user changed is the user's text, in UTF-8; the others keep their bytes.
    auto& again = Start();
    Ctl<QLineEdit>(again, "edtBootloaderPassword")->setText(QString::fromUtf8("K\xC3\xA4se!"));
    Close();
    // The saved file now mixes encodings, C3 A4 in the password and the lone bytes B5 and E4 in
    // the key and the file name. Each value must therefore be decoded on its own; converting the
    // whole file at once would damage one kind or the other.
    const SettingsFile changed = ReadSettingsFile(Ini());
    EXPECT_EQ(changed.BootloaderPassword, "K\xC3\xA4se!");
    EXPECT_EQ(changed.FirmwareKey, "\xB5\x41");
    EXPECT_EQ(changed.FirmwareFilename, File("K\xE4se.hex"));
}

// A file saved as UTF-16 ("Unicode") keeps the user's settings: read, and written back as UTF-8.
TEST_F(WindowSettings, Utf16FileIsReadAndSavedAsUtf8)
{
    for (const bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        // The file is written anew in each pass, because closing the window in the pass before has
        // left a UTF-8 file in its place.
        WriteAll(Ini(), Utf16FileBytes(u"[Quarzel]\r\nComPort=7\r\nBootloaderPassword=K\u00e4se\r\n"
                                       u"[Advanced]\r\nEnabled=1\r\nConnectTries=12\r\n",
                                       bigEndian));
        auto& w = Start();
        EXPECT_TRUE(w.IsSettingsLoaded());
        EXPECT_EQ(Ctl<QComboBox>(w, "cmbComPort")->currentData().toInt(), 7);
        EXPECT_EQ(Ctl<QLineEdit>(w, "edtBootloaderPassword")->text(), QString::fromUtf8("K\xC3\xA4se"));
        EXPECT_TRUE(Ctl<QCheckBox>(w, "ckbAdvancedMode")->isChecked());
        EXPECT_EQ(Ctl<QLineEdit>(w, "edtConnectTries")->text(), "12");
        Close();
        EXPECT_TRUE(DialogsRec.Messages.empty());
        // The section name is 9 characters long. Finding it in the first 9 bytes shows that the
        // saved file has neither a byte order mark nor two-byte characters.
        EXPECT_EQ(ReadFile(Ini()).substr(0, 9), "[Quarzel]");
        const SettingsFile saved = ReadSettingsFile(Ini());
        EXPECT_EQ(saved.ComPort, 7);
        EXPECT_EQ(saved.BootloaderPassword, "K\xC3\xA4se");
        EXPECT_TRUE(saved.AdvancedEnabled);
        EXPECT_EQ(saved.ConnectTries, 12);
    }
}

#ifndef _WIN32
// A firmware file whose name holds line breaks: saving would turn the rest of the name into
// sections and keys (a locked package at the next start). The save is refused with the reason, as
// other save errors are, and the file keeps what it held.
TEST_F(WindowSettings, LineBreakInTheFirmwareNameIsRefusedNotWritten)
{
    // Windows does not allow line breaks in file names, so this file can only be created on the
    // other platforms.
    const std::string hex = File("fw\n[PaketMode]\nEnabled=1\nLockFilename=1\nx.hex");
    WriteAll(hex, SmallHex());
    WriteAll(Ini(), DefaultFile(7));
    // The name reaches the window through the command line, not through the settings file, which
    // holds an empty FirmwareFilename. It is only at exit that the name would be written.
    Arguments = {hex};
    auto& w = Start();
    // If the firmware were not loaded there would be no such name to save and the test would prove
    // nothing, so it stops here.
    ASSERT_TRUE(w.Firmware().Loaded);
    Close();
    ASSERT_EQ(DialogsRec.Messages.size(), 1u);
    EXPECT_EQ(DialogsRec.Messages[0], "Fehler beim Speichern der Programmeinstellungen:\r\nDer Wert von "
                                      "FirmwareFilename enthält einen Zeilenumbruch und kann nicht in der "
                                      "Einstellungsdatei gespeichert werden");
    // The value must be checked before the file is opened for writing. A refusal halfway through
    // would leave a cut or empty file.
    EXPECT_EQ(ReadFile(Ini()), DefaultFile(7));
}
#endif

// ------------------------------------------------------------------------------------------------
// Package mode

class PackageMode : public WindowFixture
{
  protected:
    // Writes a package whose settings differ only in the given switches. These are appended under
    // [PaketMode], so each has to end with its own line break and the section has to stay last.
    void WritePackage(const std::string& switches, const std::string& firmware = "pak.hex")
    {
        // The firmware is created as pak.hex whatever name the settings get. A caller that passes
        // another name, such as "gone.hex", thereby gets a package whose firmware is missing.
        WriteAll(File("pak.hex"), SmallHex());
        // Advanced mode is on in every package, so a hidden advanced tab can only come from a
        // switch under test.
        WriteAll(Ini(), "[Quarzel]\nComPort=7\nFirmwareFilename=" + firmware +
                            "\nBootloaderPassword=Pak\n[Advanced]\nEnabled=1\n[PaketMode]\nEnabled=1\n" +
                            switches);
    }
};

TEST_F(PackageMode, PlainPackageIsAppliedAndNeverWritten)
{
    WritePackage("");
    // The text is taken before Start, so the comparison at the end covers a write at the start as
    // well as one at exit.
    const std::string before = ReadFile(Ini());
    auto& w = Start();
    EXPECT_TRUE(w.IsPackageModeActive());
    EXPECT_TRUE(Ctl<QGroupBox>(w, "gpbSettingsFile")->isHidden());
    // The stored port is not applied in a package.
    EXPECT_EQ(Ctl<QComboBox>(w, "cmbComPort")->currentIndex(), 0);
    // The bare name is found beside the settings file, whatever the working folder.
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtFirmwareFilename")->text().toStdString(),
              std::filesystem::path(File("pak.hex")).make_preferred().string());
    EXPECT_TRUE(w.Firmware().Loaded);
    EXPECT_TRUE(
        Ctl<QTabWidget>(w, "PageControl")
            ->isTabVisible(Ctl<QTabWidget>(w, "PageControl")->indexOf(Ctl<QWidget>(w, "TabAdvanced"))));
    EXPECT_EQ(Ctl<QTabWidget>(w, "PageControl")->currentWidget(), Ctl<QWidget>(w, "TabUpdate"));
    Close();
    EXPECT_EQ(ReadFile(Ini()), before);
}

// One set of package switches and the check to run on the window that starts with them.
struct SwitchCase
{
    const char* switches;
    std::function<void(MainWindow&)> check;
};

TEST_F(PackageMode, EachSwitchAtStart)
{
    const std::vector<SwitchCase> cases = {
        {"ModalGUI=1\n", [](MainWindow& w) { EXPECT_TRUE(w.StaysOnTop()); }},
        {"LockPassword=1\n",
         [](MainWindow& w)
         {
             // Locking and hiding are separate: a locked password stays readable but cannot be
             // edited, a hidden one is masked but can still be typed over. Only the two together
             // make the field pointless, and a later case expects it to be gone.
             EXPECT_TRUE(Ctl<QLineEdit>(w, "edtBootloaderPassword")->isReadOnly());
             EXPECT_EQ(Ctl<QLineEdit>(w, "edtBootloaderPassword")->echoMode(), QLineEdit::Normal);
         }},
        {"HidePassword=1\n",
         [](MainWindow& w)
         {
             EXPECT_EQ(Ctl<QLineEdit>(w, "edtBootloaderPassword")->echoMode(), QLineEdit::Password);
             EXPECT_FALSE(Ctl<QLineEdit>(w, "edtBootloaderPassword")->isReadOnly());
             // Three marks for the three characters of "Pak".
             EXPECT_EQ(Ctl<QLineEdit>(w, "edtBootloaderPassword")->displayText(), "***");
             // The "*" comes from a style sheet, which must not drop the window's face.
             EXPECT_EQ(QFontInfo(Ctl<QLineEdit>(w, "edtBootloaderPassword")->font()).family().toStdString(),
                       QFontInfo(w.font()).family().toStdString());
         }},
        {"LockFilename=1\n",
         [](MainWindow& w)
         {
             // With the select button gone the field is widened to 305, the width the password
             // field gets when the advanced checkbox is hidden.
             EXPECT_EQ(Ctl<QLineEdit>(w, "edtFirmwareFilename")->width(), 305);
             EXPECT_TRUE(Ctl<QPushButton>(w, "btnSelectFirmwareFilename")->isHidden());
             EXPECT_FALSE(Ctl<QPushButton>(w, "btnSelectFirmwareFilename")->isEnabled());
         }},
        {"HideAdvancedMode=1\n",
         [](MainWindow& w)
         {
             EXPECT_TRUE(w.IsHideAdvanced());
             EXPECT_TRUE(Ctl<QCheckBox>(w, "ckbAdvancedMode")->isHidden());
             EXPECT_FALSE(
                 Ctl<QTabWidget>(w, "PageControl")
                     ->isTabVisible(
                         Ctl<QTabWidget>(w, "PageControl")->indexOf(Ctl<QWidget>(w, "TabAdvanced"))));
             EXPECT_EQ(Ctl<QLineEdit>(w, "edtBootloaderPassword")->width(), 305);
             EXPECT_EQ(w.size(), QSize(600, 500));
         }},
        {"LockPassword=1\nHidePassword=1\nHideAdvancedMode=1\n",
         [](MainWindow& w)
         {
             // With the password both locked and hidden its row is dropped, so the window is 50
             // pixels lower than the 500 of the case before. The expected positions belong
             // together: changing one height means moving what lies below it.
             EXPECT_EQ(w.size(), QSize(600, 450));
             EXPECT_TRUE(Ctl<QLineEdit>(w, "edtBootloaderPassword")->isHidden());
             EXPECT_EQ(Ctl<QGroupBox>(w, "gpbConnection")->height(), 75);
             EXPECT_EQ(Ctl<QGroupBox>(w, "gpbUpdate")->y(), 80);
             EXPECT_EQ(Ctl<QTabWidget>(w, "PageControl")->height(), 375);
             EXPECT_EQ(Ctl<QFrame>(w, "pnlProgressInfo")->y(), 385);
             EXPECT_EQ(Ctl<QGroupBox>(w, "gpbStatus")->y(), 240);
             EXPECT_EQ(Ctl<QPlainTextEdit>(w, "memUpdateLog")->height(), 160);
         }},
        {"MiniGUI=1\n",
         [](MainWindow& w)
         {
             // The small layout comes from this one switch, without the hide and lock switches
             // being set in the file. The progress strip starts 10 pixels beyond the height of the
             // tab control, 220 against 210, just as in the case above with 385 against 375.
             EXPECT_EQ(w.size(), QSize(355, 280));
             EXPECT_EQ(Ctl<QTabWidget>(w, "PageControl")->size(), QSize(345, 210));
             EXPECT_TRUE(Ctl<QGroupBox>(w, "gpbInfo")->isHidden());
             EXPECT_TRUE(Ctl<QGroupBox>(w, "gpbStatus")->isHidden());
             EXPECT_TRUE(Ctl<QLineEdit>(w, "edtFirmwareFilename")->isHidden());
             EXPECT_TRUE(Ctl<QLineEdit>(w, "edtBootloaderPassword")->isHidden());
             EXPECT_EQ(Ctl<QGroupBox>(w, "gpbUpdate")->geometry(), QRect(5, 85, 320, 90));
             EXPECT_EQ(Ctl<QPushButton>(w, "btnUpdateControl")->y(), 12);
             EXPECT_EQ(Ctl<QFrame>(w, "pnlProgressInfo")->geometry(), QRect(5, 220, 345, 32));
             EXPECT_FALSE(
                 Ctl<QTabWidget>(w, "PageControl")
                     ->isTabVisible(
                         Ctl<QTabWidget>(w, "PageControl")->indexOf(Ctl<QWidget>(w, "TabAdvanced"))));
             // The firmware name is hidden but was still loaded, so the run can be started.
             EXPECT_TRUE(Ctl<QPushButton>(w, "btnUpdateControl")->isEnabled());
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.switches);
        // The recorders are emptied for each case, so that the counts below belong to this start
        // alone.
        DialogsRec = RecordingDialogs();
        Shell = RecordingShell();
        WritePackage(c.switches);
        auto& w = Start();
        EXPECT_TRUE(DialogsRec.Boxes.empty());
        EXPECT_EQ(Shell.Terminations, 0);
        c.check(w);
        // The window is destroyed without Close before the next case rewrites the file; the
        // reference w must not be used after this.
        Window.reset();
    }
}

TEST_F(PackageMode, MissingFirmwareEndsTheProgram)
{
    // With these switches the user has no way to pick another file: one hides the select button,
    // the other the file name field. A missing firmware therefore cannot be repaired in the window
    // and the program has to end.
    for (const char* switches : {"LockFilename=1\n", "MiniGUI=1\n"})
    {
        SCOPED_TRACE(switches);
        DialogsRec = RecordingDialogs();
        Shell = RecordingShell();
        WritePackage(switches, "gone.hex");
        auto& w = Start();
        ASSERT_EQ(DialogsRec.Boxes.size(), 1u);
        EXPECT_EQ(DialogsRec.Boxes[0].Text,
                  "Die mitgelieferte Firmware-Datei wurde nicht gefunden.\r\n"
                  "Wahrscheinlich wurde das Update-Paket unvollständig heruntergeladen.\r\n"
                  "\r\nDas Programm wird jetzt beendet.");
        EXPECT_EQ(DialogsRec.Boxes[0].Flags, mb::IconError);
        // The shell only records the request to end. The process goes on, which is why the window
        // can still be examined and must have stayed hidden.
        EXPECT_EQ(Shell.Terminations, 1);
        EXPECT_TRUE(w.isHidden());
        Window.reset();
    }
    // Without those switches a missing firmware only leaves the field empty.
    DialogsRec = RecordingDialogs();
    Shell = RecordingShell();
    WritePackage("", "gone.hex");
    auto& w = Start();
    EXPECT_TRUE(DialogsRec.Boxes.empty());
    EXPECT_EQ(Shell.Terminations, 0);
    EXPECT_TRUE(Ctl<QLineEdit>(w, "edtFirmwareFilename")->text().isEmpty());
    // With no firmware there is nothing to send, but the select button is still there, so the
    // program goes on without a message.
    EXPECT_FALSE(Ctl<QPushButton>(w, "btnUpdateControl")->isEnabled());
}

TEST_F(PackageMode, MiniGuiForcesAndRestoresTheImpliedSwitches)
{
    auto& w = Start();
    Ctl<QCheckBox>(w, "ckbEnablePaketMode")->setChecked(true);
    const std::vector<QCheckBox*> implied{
        Ctl<QCheckBox>(w, "ckbPakHideAdv"), Ctl<QCheckBox>(w, "ckbPakLockFile"),
        Ctl<QCheckBox>(w, "ckbPakLockPass"), Ctl<QCheckBox>(w, "ckbPakHidePass")};
    for (const bool hidePassBefore : {false, true})
    {
        SCOPED_TRACE(hidePassBefore);
        // The order matters. Mini GUI goes first because it holds the four boxes, and hiding the
        // password goes before locking it because a checked ckbPakHidePass holds ckbPakLockPass.
        // The start value of ckbPakHidePass is set last, so its effect on the lock is in place
        // before Mini GUI is checked.
        Ctl<QCheckBox>(w, "ckbPakMiniGUI")->setChecked(false);
        Ctl<QCheckBox>(w, "ckbPakHidePass")->setChecked(false);
        Ctl<QCheckBox>(w, "ckbPakLockPass")->setChecked(false);
        // One box starts checked and the next unchecked, so restoring the old state can be told
        // apart from simply checking or clearing them all.
        Ctl<QCheckBox>(w, "ckbPakHideAdv")->setChecked(true);
        Ctl<QCheckBox>(w, "ckbPakLockFile")->setChecked(false);
        Ctl<QCheckBox>(w, "ckbPakHidePass")->setChecked(hidePassBefore);

        Ctl<QCheckBox>(w, "ckbPakMiniGUI")->setChecked(true);
        for (QCheckBox* box : implied)
        {
            EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
            EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
        }
        Ctl<QCheckBox>(w, "ckbPakMiniGUI")->setChecked(false);
        EXPECT_TRUE(Ctl<QCheckBox>(w, "ckbPakHideAdv")->isChecked());
        EXPECT_FALSE(Ctl<QCheckBox>(w, "ckbPakLockFile")->isChecked());
        EXPECT_EQ(Ctl<QCheckBox>(w, "ckbPakHidePass")->isChecked(), hidePassBefore);
        // The lock is expected to stay checked in both passes, unlike the other three boxes. In
        // the first pass it had been cleared before Mini GUI was checked and still ends up
        // checked.
        EXPECT_TRUE(Ctl<QCheckBox>(w, "ckbPakLockPass")->isChecked());
        // Unchecking enables all four, also the one a checked "Passwort ausblenden" had disabled.
        for (QCheckBox* box : implied)
            EXPECT_TRUE(box->isEnabled()) << box->objectName().toStdString();
    }

    // Turning package mode off and on again must enable every package control, including the four
    // that Mini GUI had disabled just before.
    Ctl<QCheckBox>(w, "ckbPakMiniGUI")->setChecked(true);
    Ctl<QCheckBox>(w, "ckbEnablePaketMode")->setChecked(false);
    Ctl<QCheckBox>(w, "ckbEnablePaketMode")->setChecked(true);
    // The list's type is spelled out because it mixes QCheckBox and QPushButton pointers, from
    // which no common type is deduced.
    for (QWidget* c : std::initializer_list<QWidget*>{
             Ctl<QCheckBox>(w, "ckbPakMiniGUI"), Ctl<QCheckBox>(w, "ckbPakOnTop"),
             Ctl<QCheckBox>(w, "ckbPakHideAdv"), Ctl<QCheckBox>(w, "ckbPakLockFile"),
             Ctl<QCheckBox>(w, "ckbPakLockPass"), Ctl<QCheckBox>(w, "ckbPakHidePass"),
             Ctl<QPushButton>(w, "btnSavePaketSettings")})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
}

TEST_F(PackageMode, SaveThenNoThenCloseWritesAnOrdinaryFileAgain)
{
    auto& w = Start();
    const std::string hex = File("fw.hex");
    WriteAll(hex, SmallHex());
    Ctl<QLineEdit>(w, "edtFirmwareFilename")->setText(QString::fromStdString(hex));
    Ctl<QCheckBox>(w, "ckbEnablePaketMode")->setChecked(true);
    Ctl<QCheckBox>(w, "ckbPakHidePass")->setChecked(true);
    // The two answers go to the two questions, Yes to saving and No to ending. The information box
    // between them has only an OK button and uses up no answer.
    DialogsRec.Answers = {mb::IdYes, mb::IdNo};
    Ctl<QPushButton>(w, "btnSavePaketSettings")->click();
    ASSERT_EQ(DialogsRec.Boxes.size(), 3u);
    EXPECT_EQ(
        DialogsRec.Boxes[0].Text,
        "Konfiguration wirklich speichern?\r\n\r\nHinweis: Der absolute Pfad zur Update-Datei wird entfernt, "
        "die Firmware muss im selben Ordner wie Quarzel.exe liegen.");
    EXPECT_EQ(DialogsRec.Boxes[0].Flags, mb::YesNo | mb::IconQuestion | mb::DefButton2);
    // No Windows program beside this one: the package step is named, not offered.
    EXPECT_EQ(DialogsRec.Boxes[1].Text,
              "Das Update-Paket für den Endanwender entsteht aus dem Windows-Ordner von Quarzel, mit dem "
              "Befehl:\r\nquarzel-cli package --settings \"" +
                  Ini() + "\" --firmware \"" + hex + "\" --program-folder ORDNER --out PAKET.zip");
    EXPECT_EQ(DialogsRec.Boxes[1].Flags, mb::Ok | mb::IconInformation);
    EXPECT_EQ(DialogsRec.Boxes[2].Text,
              "Konfiguration gespeichert!\r\nQuarzel kann nun ausgeliefert werden\r\n\r\n"
              "Programm jetzt beenden?");
    EXPECT_EQ(DialogsRec.Boxes[2].Flags, mb::YesNo | mb::IconInformation);
    const SettingsFile package = ReadSettingsFile(Ini());
    EXPECT_TRUE(package.PackageEnabled);
    EXPECT_TRUE(package.HidePassword);
    // Only hiding was checked above. Hiding the password brings the lock with it, and both reach
    // the file.
    EXPECT_TRUE(package.LockPassword);
    EXPECT_EQ(package.FirmwareFilename, "fw.hex");
    // The package knows its firmware, so a damaged copy is refused at the end user's.
    EXPECT_EQ(package.FirmwareSize, std::to_string(SmallHex().size()));
    // A SHA-256 value has 32 bytes, which makes 64 hex digits.
    EXPECT_EQ(package.FirmwareSha256.size(), 64u);
    EXPECT_EQ(Shell.Terminations, 0);

    // After the No the program is in ordinary use again, so the save at exit replaces the package
    // file: package mode is off and the full path is back. A maker who needs the package settings
    // has to take the file before closing.
    Close();
    const SettingsFile ordinary = ReadSettingsFile(Ini());
    EXPECT_FALSE(ordinary.PackageEnabled);
    EXPECT_EQ(ordinary.FirmwareFilename, hex);
}

TEST_F(PackageMode, SaveThenYesEndsWithoutRewriting)
{
    auto& w = Start();
    Ctl<QCheckBox>(w, "ckbEnablePaketMode")->setChecked(true);
    DialogsRec.Answers = {mb::IdYes, mb::IdYes};
    Ctl<QPushButton>(w, "btnSavePaketSettings")->click();
    EXPECT_EQ(Shell.Terminations, 1);
    // The recording shell does not really end the program, so the closing step is called by hand.
    // After a Yes it must leave the package file as it was saved.
    w.FormClose();
    EXPECT_TRUE(ReadSettingsFile(Ini()).PackageEnabled);
}

// Where the program runs from its Windows folder, the save offers the end user's zip: the program's
// files, the package configuration and the firmware, nothing else of the maker's folder.
TEST_F(PackageMode, SaveOffersTheEndUsersZip)
{
    WriteAll(File("quarzel.exe"), "MZ");
    WriteAll(File("Qt6Core.dll"), "dll");
    // A second firmware in the same folder. The zip must leave it out, which the last check in the
    // loop verifies.
    WriteAll(File("alt.hex"), SmallHex());
    const std::string hex = File("fw.hex");
    WriteAll(hex, SmallHex());
    // The case that makes the zip has to stay last: the file remains on disk, so an earlier one
    // would make the exists check fail for the cases that expect none.
    const struct
    {
        const char* Name;
        int Offer;
        // No value means that the user cancelled the save dialog; declining the offer is a
        // separate case with its own answer.
        std::optional<std::string> Chosen;
        bool Made;
    } cases[] = {
        {"declined", mb::IdNo, File("paket.zip"), false},
        {"dialog cancelled", mb::IdYes, std::nullopt, false},
        {"made", mb::IdYes, File("paket.zip"), true},
    };
    auto& w = Start();
    Ctl<QLineEdit>(w, "edtFirmwareFilename")->setText(QString::fromStdString(hex));
    Ctl<QCheckBox>(w, "ckbEnablePaketMode")->setChecked(true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // All cases share one window, so the boxes and the suggested names of the case before are
        // cleared here.
        DialogsRec.Boxes.clear();
        FileDialog.Presets.clear();
        FileDialog.SaveChoice = c.Chosen;
        DialogsRec.Answers = {mb::IdYes, c.Offer, mb::IdNo};
        Ctl<QPushButton>(w, "btnSavePaketSettings")->click();
        ASSERT_GE(DialogsRec.Boxes.size(), 3u);
        EXPECT_EQ(DialogsRec.Boxes[1].Text,
                  "Das Update-Paket für den Endanwender jetzt als Zip-Datei erstellen?\r\n\r\nEs enthält das "
                  "Programm mit seinem Ordner, diese Konfiguration (Quarzel.ini) und die Firmware-Datei "
                  "\"fw.hex\", sonst nichts.");
        EXPECT_EQ(DialogsRec.Boxes.back().Text,
                  "Konfiguration gespeichert!\r\nQuarzel kann nun ausgeliefert werden\r\n\r\n"
                  "Programm jetzt beenden?");
        if (c.Offer == mb::IdYes)
        {
            // The suggested name is taken from the firmware, fw.hex becoming fw.zip in the same
            // folder, and the dialog must have been opened exactly once.
            EXPECT_EQ(FileDialog.Presets, std::vector<std::string>{Native(File("fw.zip"))});
        }
        EXPECT_EQ(std::filesystem::exists(File("paket.zip")), c.Made);
        if (!c.Made)
            continue;
        ASSERT_EQ(DialogsRec.Boxes.size(), 4u);
        // Searching backwards from position 0 can only match at the very start, so this checks how
        // the message begins. The text after the count of files is left open.
        EXPECT_EQ(DialogsRec.Boxes[2].Text.rfind(
                      "Update-Paket gespeichert: " + File("paket.zip") + "\r\n4 Dateien, ", 0),
                  0u)
            << DialogsRec.Boxes[2].Text;
        // The zip names what it holds in its headers.
        const std::string zip = ReadFile(File("paket.zip"));
        // Entry names stand uncompressed in a zip's headers, so a plain search of the bytes finds
        // them even where the contents are compressed. These four are the "4 Dateien" of the
        // message.
        for (const char* name :
             {"paket/quarzel.exe", "paket/Qt6Core.dll", "paket/Quarzel.ini", "paket/fw.hex"})
            EXPECT_NE(zip.find(name), std::string::npos) << name;
        EXPECT_EQ(zip.find("alt.hex"), std::string::npos);
    }
}

TEST_F(PackageMode, SavingInARunningPackageIsRefused)
{
    WritePackage("");
    auto& w = Start();
    DialogsRec.Answers = {mb::IdYes};
    // The handler is called directly and not through a click, so the refusal has to come from the
    // handler itself and cannot be owed to a hidden or disabled button.
    w.btnSavePaketSettingsClick();
    ASSERT_EQ(DialogsRec.Messages.size(), 1u);
    EXPECT_EQ(DialogsRec.Messages[0],
              "Fehler beim Speichern der Programmeinstellungen:\r\nSpeichern unzulässig");
}

} // namespace
} // namespace quarzel::test
