// The window's controls, start-up, notices and firmware/option handlers.
#include "window_fixture.h"

#include "i18n/catalogue.h"
#include "main/fit_label.h"
#include "main/mnemonic.h"
#include "platform/version_info.h"
#include "tests/support/fake_clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace quarzel::test
{
namespace
{

// The expected design of one control. Geometry is relative to the control's parent, so equal
// rectangles in different groups do not clash.
struct ControlRow
{
    const char* name;
    const char* className;
    QRect geometry;
    const char* text; // caption / title; nullptr: not checked
    const char* hint; // nullptr: no hint
};

// Gives the visible text of the widget kinds that have one, mnemonic ampersands included. Other
// kinds, such as combo boxes, give an empty string, which is why their rows leave the text
// unchecked.
QString TextOf(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    return {};
}

// The table is built once, on the first call. An empty text differs from nullptr:
// edtFirmwareFilename must really be empty, while edtBootloaderPassword is not compared at all. A
// missing hint, in contrast, is checked as an empty tooltip.
const std::vector<ControlRow>& Rows()
{
    static const std::vector<ControlRow> rows = {
        {"PageControl", "QTabWidget", {5, 5, 590, 425}, nullptr, nullptr},
        {"pnlProgressInfo", "QFrame", {5, 435, 590, 37}, nullptr, nullptr},
        {"pgbUpdateProgress", "QProgressBar", {2, 2, 586, 33}, nullptr, nullptr},
        {"lblUpdateProgress", "QLabel", {2, 2, 586, 33}, "Fortschritt", nullptr},
        {"StatusBar", "QStatusBar", {0, 471, 600, 29}, nullptr, nullptr},
        {"gpbConnection", "QGroupBox", {5, 5, 320, 120}, " Verbindung ", nullptr},
        {"lblComPort", "QLabel", {5, 3, 26, 20}, "&Port", nullptr},
        {"cmbComPort", "QComboBox", {5, 22, 305, 28}, nullptr, nullptr},
        {"edtBootloaderPassword", "QLineEdit", {5, 70, 170, 28}, nullptr, nullptr},
        {"lblBootloaderPassword", "QLabel", {5, 50, 170, 20}, "&Bootloader-Passwort", nullptr},
        {"ckbAdvancedMode", "QCheckBox", {190, 72, 145, 24}, "&Erweiterter Modus", nullptr},
        {"gpbUpdate", "QGroupBox", {5, 130, 320, 155}, " Firmware-Update ", nullptr},
        {"edtFirmwareFilename", "QLineEdit", {5, 23, 225, 28}, "", nullptr},
        {"lblFirmwareFilename", "QLabel", {5, 3, 225, 20}, "&Firmware-Datei", nullptr},
        {"btnSelectFirmwareFilename", "QPushButton", {240, 23, 70, 23}, "&Auswählen", nullptr},
        {"btnUpdateControl", "QPushButton", {15, 75, 280, 40}, "&Update starten!", nullptr},
        {"gpbInfo", "QGroupBox", {335, 5, 238, 280}, " &Informationen ", nullptr},
        {"lblFlashNotice", "QLabel", {80, 9, 67, 25}, "Hinweis", nullptr},
        {"memUpdateLog", "QPlainTextEdit", {5, 45, 225, 210}, nullptr, nullptr},
        {"gpbStatus", "QGroupBox", {5, 290, 568, 100}, " &Status ", nullptr},
        {"lblProgramConnect", "QLabel", {5, 3, 67, 20}, "Verbinden", nullptr},
        {"pgbProgramConnect", "QProgressBar", {5, 20, 290, 15}, nullptr, nullptr},
        {"lblProgramWrite", "QLabel", {5, 38, 103, 20}, "Programmieren", nullptr},
        {"pgbProgramWrite", "QProgressBar", {5, 55, 140, 15}, nullptr, nullptr},
        {"lblProgramVerify", "QLabel", {155, 38, 75, 20}, "Überprüfen", nullptr},
        {"pgbProgramVerify", "QProgressBar", {155, 55, 140, 15}, nullptr, nullptr},
        {"memUpdateStatus", "QPlainTextEdit", {305, 0, 255, 75}, nullptr, nullptr},
        {"gpbAdvancedConnection", "QGroupBox", {5, 5, 235, 200}, " Verbindung ", nullptr},
        {"lblBaudRate", "QLabel", {5, 3, 60, 20}, "&Baudrate", nullptr},
        {"cmbBaudRate", "QComboBox", {5, 20, 75, 28}, nullptr, nullptr},
        {"edtConnectTries", "QLineEdit", {100, 20, 125, 28}, nullptr, nullptr},
        {"lblConnectTries", "QLabel", {100, 0, 125, 20}, "&Verbindungsversuche", nullptr},
        {"ckbDetectOneWire",
         "QCheckBox",
         {5, 55, 142, 24},
         "1-&Wire Erkennung",
         "Erkennung von Eindrahtverbindungen aktivieren"},
        {"ckbInvertedCom",
         "QCheckBox",
         {5, 75, 182, 24},
         "Übertragung &invertieren",
         "Übertragene Bytes invertieren (z.B. für invertierende RS485 Treiber)"},
        {"ckbToggleDTR",
         "QCheckBox",
         {5, 95, 213, 24},
         "Toggle &DTR beim Verbinden",
         "Handshake-Leitung DTR beim Verbindungsaufbau kurzzeitig auf LOW-Pegel schalten (Reset-Impuls für "
         "angeschlossene Mikrocontroller erzeugen)"},
        {"ckbFWKey",
         "QCheckBox",
         {5, 125, 149, 24},
         "&Firmware-Passwort",
         "Steuerzeichen für automatischen Bootloader-Start..."},
        {"rdbFWKeyOnce", "QRadioButton", {155, 125, 39, 24}, "1x", "...einmalig senden"},
        {"rdbFWKeyTenth", "QRadioButton", {188, 125, 46, 24}, "/10", "...alle 10 Verbindungsversuche senden"},
        {"cmbFWKeyParseMode", "QComboBox", {5, 150, 55, 28}, nullptr, "HEX-Eingabe: $48$69 = 'Hi'"},
        {"edtFWKey", "QLineEdit", {70, 150, 155, 28}, nullptr, nullptr},
        {"gpbAdvancedUpdate", "QGroupBox", {250, 5, 185, 200}, " Update ", nullptr},
        {"ckbReloadFile",
         "QCheckBox",
         {5, 5, 129, 24},
         "Datei neu &laden",
         "Vor dem Aufspielen die Hex-Datei neu von der Festplatte laden"},
        {"ckbProgramWrite", "QCheckBox", {5, 35, 127, 24}, "&Programmieren", nullptr},
        {"ckbProgramVerify", "QCheckBox", {5, 55, 99, 24}, "Übe&rprüfen", nullptr},
        {"ckbProgramStart",
         "QCheckBox",
         {5, 75, 134, 24},
         "Firmware &starten",
         "Neu eingespielte Firmware nach dem Update starten"},
        {"ckbHideMessages",
         "QCheckBox",
         {5, 105, 179, 24},
         "&Meldungen ausblenden",
         "Deaktiviert die Benutzerführung (Gerät jetzt ausschalten, ...) während dem Update-Vorgang"},
        {"ckbSaveLog",
         "QCheckBox",
         {5, 125, 171, 24},
         "&Update-Log speichern",
         "Verlauf unter '*_UpdateLog.txt' speichern"},
        {"ckbShowMemory", "QCheckBox", {5, 155, 158, 24}, "Programm &anzeigen", nullptr},
        {"gpbMemoryView", "QGroupBox", {5, 210, 568, 180}, " Programm ", nullptr},
        {"stgMemoryView", "QTableView", {5, 5, 552, 150}, nullptr, nullptr},
        {"gpbAbout", "QGroupBox", {5, 5, 568, 170}, " Über Quarzel ", nullptr},
        {"edtVersionInfo", "QLineEdit", {2, 5, 553, 20}, "Quarzel", nullptr},
        {"lblComVersion", "QLabel", {5, 20, 104, 20}, "COM Bibliothek", nullptr},
        {"lblInfo_2", "QLabel", {5, 85, 308, 20}, "Kompatibel mit Tolvane von Maltwood", nullptr},
        {"lblBootloaderVersion", "QLabel", {5, 100, 48, 20}, "Version", nullptr},
        {"lblCopyright", "QLabel", {5, 125, 140, 17}, nullptr, nullptr},
        {"gpbSettingsFile", "QGroupBox", {5, 180, 568, 120}, " Konfigurationsdatei ", nullptr},
        {"ckbEnablePaketMode",
         "QCheckBox",
         {5, 5, 191, 24},
         "Programmpaket &erstellen",
         "Konfigurationsdatei für den Programmpaket-Modus konfigurieren"},
        {"ckbPakMiniGUI", "QCheckBox", {10, 35, 114, 24}, "&Minimale GUI", nullptr},
        {"ckbPakOnTop", "QCheckBox", {10, 55, 156, 24}, "&Fenster immer oben", nullptr},
        {"ckbPakHideAdv",
         "QCheckBox",
         {10, 75, 175, 24},
         "\"Erweitert\" &ausblenden",
         "Erweiterte Optionen deaktivieren (Einstellungen dieses Reiters werden weiterhin ausgewertet)"},
        {"ckbPakLockFile",
         "QCheckBox",
         {185, 35, 150, 24},
         "&Dateiname sperren",
         "Dateiname schreibgeschützt"},
        {"ckbPakLockPass", "QCheckBox", {185, 55, 135, 24}, "&Passwort sperren", "Passwort schreibgeschützt"},
        {"ckbPakHidePass",
         "QCheckBox",
         {185, 75, 162, 24},
         "Pass&wort ausblenden",
         "Passwort-Feld ausblenden (Achtung: Das Passwort wird im Klartext in der Konfigurationsdatei "
         "abgelegt!)"},
        {"btnClearSettings", "QPushButton", {355, 5, 200, 25}, "Alle Einstellungen &zurücksetzen", nullptr},
        {"btnSavePaketSettings", "QPushButton", {355, 69, 200, 25}, "Konfiguration &speichern", nullptr},
    };
    return rows;
}

using WindowLayout = WindowFixture;

// The window is created but never shown, so the values are those the constructor gives, before
// FormShow fills in lists and texts.
TEST_F(WindowLayout, EveryControlHasItsNameKindGeometryCaptionAndHint)
{
    MainWindow window(Env());
    EXPECT_EQ(window.objectName(), "MainWindow");
    for (const auto& row : Rows())
    {
        SCOPED_TRACE(row.name);
        // findChild searches the whole tree below the window, so the table needs no parents.
        auto* w = window.findChild<QWidget*>(row.name);
        // A missing control ends the whole test here, so later rows are not checked until it is
        // found again.
        ASSERT_NE(w, nullptr);
        // inherits also accepts derived classes. lblUpdateProgress passes as a QLabel although it
        // is a FitLabel.
        EXPECT_TRUE(w->inherits(row.className)) << w->metaObject()->className();
        EXPECT_EQ(w->geometry(), row.geometry);
        if (row.text)
        {
            EXPECT_EQ(TextOf(w).toStdString(), row.text);
        }
        EXPECT_EQ(w->toolTip().toStdString(), row.hint ? row.hint : "");
    }
    auto* tabs = window.findChild<QTabWidget*>("PageControl");
    // Stops the test before the widget pointers of missing tabs are used below.
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->widget(0)->objectName(), "TabUpdate");
    EXPECT_EQ(tabs->tabText(0), "Update");
    EXPECT_EQ(tabs->widget(1)->objectName(), "TabAdvanced");
    EXPECT_EQ(tabs->tabText(1), "Erweitert");
    EXPECT_EQ(tabs->widget(2)->objectName(), "TabInfo");
    EXPECT_EQ(tabs->tabText(2), "Sonstiges");
    // A timer is no widget, so it cannot be a row of the table and is looked up by itself.
    EXPECT_NE(window.findChild<QTimer*>("tmrFlashNotice"), nullptr);
}

// Checks the state before the first show. Values which start-up or a settings file may change
// later belong here only in their initial form.
TEST_F(WindowLayout, DesignTimeStateAndWindowFrame)
{
    MainWindow window(Env());
    EXPECT_EQ(window.size(), QSize(600, 500));
    // Equal minimum and maximum sizes make the window fixed, which the absolute control geometry
    // relies on.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(Ctl<QPushButton>(window, "btnUpdateControl")->isEnabled());
    // isHidden is asked instead of isVisible because in a window that is not shown isVisible is
    // false for each child. isHidden tells whether the label itself was hidden.
    EXPECT_TRUE(Ctl<QLabel>(window, "lblFlashNotice")->isHidden());
    EXPECT_FALSE(Ctl<QTimer>(window, "tmrFlashNotice")->isActive());
    for (QCheckBox* box : window.findChildren<QCheckBox*>())
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_TRUE(Ctl<QRadioButton>(window, "rdbFWKeyOnce")->isChecked());
    EXPECT_EQ(Ctl<QComboBox>(window, "cmbFWKeyParseMode")->currentText(), "ASCII");
    // These three limits are also the ones the WindowLimits cases in window_edge_test.cpp type
    // against; change both together.
    EXPECT_EQ(Ctl<QLineEdit>(window, "edtBootloaderPassword")->maxLength(), 25);
    EXPECT_EQ(Ctl<QLineEdit>(window, "edtConnectTries")->maxLength(), 4);
    EXPECT_EQ(Ctl<QLineEdit>(window, "edtFWKey")->maxLength(), 75);
    EXPECT_TRUE(Ctl<QLineEdit>(window, "edtFirmwareFilename")->isReadOnly());
    // Read-only, but a stop of the tab order, so a screen reader reads its name and file.
    EXPECT_EQ(Ctl<QLineEdit>(window, "edtFirmwareFilename")->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(Ctl<QPushButton>(window, "btnUpdateControl")->font().pixelSize(), 18);
    EXPECT_EQ(Ctl<QLabel>(window, "lblFlashNotice")->font().pixelSize(), 18);
    EXPECT_TRUE(Ctl<QLabel>(window, "lblFlashNotice")->font().bold());
    EXPECT_EQ(Ctl<QLabel>(window, "lblCopyright")->font().pixelSize(), 13);
    EXPECT_EQ(Ctl<FitLabel>(window, "lblUpdateProgress")->MaxPixelSize(), 34);
}

// The fixed widths were made for an Arial-like face at 12 pixels: every control inherits it from the
// window, and the tightest captions fit their fixed boxes.
TEST_F(WindowLayout, TextsUseTheWindowFaceAndFitTheirBoxes)
{
    auto& w = Start();
    w.show();
#ifdef _WIN32
    // Arial, or under Wine its metric twin.
    const std::string face = QFontInfo(w.font()).family().toStdString();
    ASSERT_TRUE(face == "Arial" || face == "Liberation Sans") << face;
#else
    const std::string face = "Liberation Sans";
    ASSERT_EQ(QFontInfo(w.font()).family().toStdString(), face);
#endif
    // The size is set in pixels, not points, so the texts keep their relation to the fixed boxes
    // whatever the screen's resolution.
    EXPECT_EQ(w.font().pixelSize(), 12);
    // A sample across the control kinds, since a style or a font set on one control could break
    // the inheritance for that kind alone.
    for (QWidget* c : std::initializer_list<QWidget*>{
             Ctl<QCheckBox>(w, "ckbFWKey"), Ctl<QRadioButton>(w, "rdbFWKeyTenth"),
             Ctl<QComboBox>(w, "cmbFWKeyParseMode"), Ctl<QLabel>(w, "lblConnectTries"),
             Ctl<QGroupBox>(w, "gpbAbout"), Ctl<QLineEdit>(w, "edtVersionInfo"),
             Ctl<QCheckBox>(w, "ckbAdvancedMode"), Ctl<QPushButton>(w, "btnUpdateControl"),
             Ctl<FitLabel>(w, "lblUpdateProgress"), Ctl<QPlainTextEdit>(w, "memUpdateStatus"),
             Ctl<QStatusBar>(w, "StatusBar")})
        EXPECT_EQ(QFontInfo(c->font()).family().toStdString(), face) << c->objectName().toStdString();

    // Finds where a button's text ends, in the parent's coordinates: the button's x, plus the left
    // edge of the contents as the style places it, plus the text's width. The mnemonic "&" is
    // removed first because it is not drawn and would make the text too wide.
    const auto textEnd = [](QAbstractButton* b, QStyle::SubElement contents)
    {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const QRect r = b->style()->subElementRect(contents, &opt, b);
        return b->x() + r.left() + b->fontMetrics().horizontalAdvance(WithoutMnemonic(b->text()));
    };
    // Gives the left edge of the radio button's circle in the parent's coordinates, so it can be
    // compared with textEnd of a button in the same group.
    const auto indicatorStart = [](QRadioButton* b)
    {
        QStyleOptionButton opt;
        opt.initFrom(b);
        return b->x() + b->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, b).left();
    };
    // The fixed boxes of "1x" and "/10" overlap by 6 pixels: the text must end before the
    // neighbour's indicator.
    EXPECT_LT(textEnd(Ctl<QRadioButton>(w, "rdbFWKeyOnce"), QStyle::SE_RadioButtonContents),
              indicatorStart(Ctl<QRadioButton>(w, "rdbFWKeyTenth")));
    // The captions may reach the right edge of their box but not pass it. For ckbToggleDTR, at x 5
    // and 213 wide, the text must end at 218 or before.
    for (QCheckBox* box : {Ctl<QCheckBox>(w, "ckbAdvancedMode"), Ctl<QCheckBox>(w, "ckbToggleDTR"),
                           Ctl<QCheckBox>(w, "ckbHideMessages"), Ctl<QCheckBox>(w, "ckbPakHideAdv"),
                           Ctl<QCheckBox>(w, "ckbPakHidePass"), Ctl<QCheckBox>(w, "ckbEnablePaketMode")})
        EXPECT_LE(textEnd(box, QStyle::SE_CheckBoxContents), box->x() + box->width())
            << box->objectName().toStdString();
    EXPECT_LE(Ctl<QLabel>(w, "lblConnectTries")
                  ->fontMetrics()
                  .horizontalAdvance(WithoutMnemonic(Ctl<QLabel>(w, "lblConnectTries")->text())),
              Ctl<QLabel>(w, "lblConnectTries")->width());

    // The options are filled from the combo box itself, so the style computes the edit field for
    // its real size of 55 by 28 and leaves out the arrow.
    QStyleOptionComboBox opt;
    opt.initFrom(Ctl<QComboBox>(w, "cmbFWKeyParseMode"));
    const QRect field = Ctl<QComboBox>(w, "cmbFWKeyParseMode")
                            ->style()
                            ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField,
                                             Ctl<QComboBox>(w, "cmbFWKeyParseMode"));
    // The 2 extra pixels keep a small margin around the text, so it does not just barely fit.
    EXPECT_LE(Ctl<QComboBox>(w, "cmbFWKeyParseMode")->fontMetrics().horizontalAdvance("ASCII") + 2,
              field.width());

    // The window's style sheet leaves the notice's own red text colour alone.
    Ctl<QLabel>(w, "lblFlashNotice")->show();
    // grab renders the label into an image without needing the screen, so the colour that is
    // really drawn is tested and not only the one that was set.
    const QImage notice = Ctl<QLabel>(w, "lblFlashNotice")->grab().toImage();
    bool red = false;
    for (int y = 0; y < notice.height() && !red; ++y)
        for (int x = 0; x < notice.width() && !red; ++x)
        {
            const QColor p = notice.pixelColor(x, y);
            // One clearly red pixel is enough. The edges of letters are blended with the
            // background, so the limits leave some room: (255, 0, 0) passes, while white fails on
            // green and blue.
            red = p.red() > 200 && p.green() < 80 && p.blue() < 80;
        }
    EXPECT_TRUE(red);
}

TEST_F(WindowLayout, FormShowFillsListsVersionTextsAndStatus)
{
    // The ports are given in reverse, COM7 first. The list must still start with COM3, as the
    // check of the first entry's data shows.
    Ports = {{"\\Device\\Serial1", "COM7"}, {"\\Device\\Serial0", "COM3"}};
    auto& w = Start();
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtVersionInfo")->text().toStdString(),
              std::string("Version: Quarzel ") + version::ProductVersion + " (Build " + version::FileVersion +
                  ", 2023/05/01)");
    EXPECT_EQ(w.windowTitle().toStdString(),
              std::string("Quarzel ") + version::ProductVersion + " (Build " + version::FileVersion + ")");
    EXPECT_EQ(Ctl<QLabel>(w, "lblBootloaderVersion")->text(), "Bootloader-Version: 2.1");
    EXPECT_EQ(Ctl<QLabel>(w, "lblComVersion")->text().toStdString(),
              "COM: " + CreateSerialPort()->LibraryVersion());
    EXPECT_FALSE(Ctl<QLabel>(w, "lblCopyright")->text().isEmpty());
    // Nine rates and nine visible rows mean the opened list needs no scrolling.
    ASSERT_EQ(Ctl<QComboBox>(w, "cmbBaudRate")->count(), 9);
    EXPECT_EQ(Ctl<QComboBox>(w, "cmbBaudRate")->maxVisibleItems(), 9);
    EXPECT_EQ(Ctl<QComboBox>(w, "cmbBaudRate")->currentData().toInt(), 115200);
    ASSERT_EQ(Ctl<QComboBox>(w, "cmbComPort")->count(), 2);
    EXPECT_EQ(Ctl<QComboBox>(w, "cmbComPort")->currentIndex(), 0);
    EXPECT_EQ(Ctl<QComboBox>(w, "cmbComPort")->currentData().toInt(), 3);
    // The tooltip repeats the chosen entry, so a name too long for the box can still be read.
    EXPECT_EQ(Ctl<QComboBox>(w, "cmbComPort")->toolTip(), Ctl<QComboBox>(w, "cmbComPort")->currentText());
    EXPECT_EQ(w.StatusText(), "Bereit, keine Firmware-Datei geladen");
    EXPECT_EQ(w.GetSettingsFilename(), Ini());
    EXPECT_TRUE(w.IsSettingsLoaded());
    EXPECT_TRUE(DialogsRec.Boxes.empty());
    EXPECT_EQ(Shell.Terminations, 0);

    // The handler is called directly. The recording shell keeps the address instead of opening a
    // browser.
    w.lblCopyrightClick();
    ASSERT_EQ(Shell.Urls.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
    EXPECT_EQ(Shell.Urls[0].rfind("https://", 0), 0u);
}

TEST_F(WindowLayout, NoSerialPortShowsTheErrorAndEnds)
{
    // Must come before Start, because Env copies the ports into the window's environment.
    Ports.clear();
    auto& w = Start();
    ASSERT_EQ(DialogsRec.Boxes.size(), 1u);
    EXPECT_EQ(DialogsRec.Boxes[0].Text,
              "Dieser Computer verfügt über keine serielle Schnittstelle (COM-Port).\r\n"
              "Mindestens eine Schnittstelle ist notwendig um dieses Programm zu "
              "verwenden.\r\n\r\nDas Programm wird jetzt beendet.");
    EXPECT_EQ(DialogsRec.Boxes[0].Caption, "Quarzel - Nachricht");
    EXPECT_EQ(DialogsRec.Boxes[0].Flags, mb::IconError);
    EXPECT_EQ(Shell.Terminations, 1);
    EXPECT_TRUE(w.isHidden());
    EXPECT_TRUE(Ctl<QPlainTextEdit>(w, "memUpdateLog")->toPlainText().isEmpty());
    // Ending this way saves nothing.
    w.FormClose();
    EXPECT_FALSE(std::filesystem::exists(Ini()));
}

// The opened list may be wider than the combo box, but has to stay between the box's own width of
// 305 and the window's 600 pixels.
TEST_F(WindowLayout, PortDropDownIsWidenedForLongEntriesButNotBeyondTheWindow)
{
    Ports.clear();
    for (int i = 1; i <= 20; ++i)
        Ports.push_back({"\\Device\\Serial" + std::to_string(i), "COM" + std::to_string(i)});
    auto& w = Start();
    // With 8 of 20 rows visible the list has to scroll, so its scroll bar also takes up width.
    Ctl<QComboBox>(w, "cmbComPort")->setMaxVisibleItems(8);
    EXPECT_GE(Ctl<QComboBox>(w, "cmbComPort")->view()->minimumWidth(),
              Ctl<QComboBox>(w, "cmbComPort")->width());
    EXPECT_LE(Ctl<QComboBox>(w, "cmbComPort")->view()->minimumWidth(), w.width());
}

// One file name given as the program's first argument and what must come of it. At most one of the
// two flags is true; with both false the argument is ignored.
struct ArgumentCase
{
    const char* file; // created in the program folder unless it starts with "missing"
    bool expectHexLoaded;
    bool expectIniUsed;
};

class ArgumentRules : public WindowFixture, public ::testing::WithParamInterface<ArgumentCase>
{
};

// An accepted hex file is loaded as firmware, an accepted settings file replaces the default one,
// and anything else leaves the window as if started without an argument.
TEST_P(ArgumentRules, FirstArgumentNamesASettingsOrHexFile)
{
    const auto& c = GetParam();
    const std::string path = File(c.file);
    // The content follows the extension, so app.txt holds a valid hex image. It must be refused
    // for its name, not for what is in it.
    if (std::string(c.file).rfind("missing", 0) != 0)
        WriteAll(path, std::string(c.file).find(".ini") != std::string::npos ||
                               std::string(c.file).find(".INI") != std::string::npos
                           ? "[Quarzel]\nBootloaderPassword=FromArg\n"
                           : SmallHex());
    Arguments = {path};
    auto& w = Start();
    EXPECT_EQ(w.Firmware().Loaded, c.expectHexLoaded);
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtFirmwareFilename")->text().toStdString(),
              c.expectHexLoaded ? Native(path) : "");
    EXPECT_EQ(w.GetSettingsFilename(), c.expectIniUsed ? path : Ini());
    // FromArg stands only in the file written above. Otherwise no settings file exists and the
    // field shows the built-in password.
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtBootloaderPassword")->text(), c.expectIniUsed ? "FromArg" : "Kivo");
    // Messages of the start-up load are discarded.
    EXPECT_TRUE(Ctl<QPlainTextEdit>(w, "memUpdateLog")->toPlainText().isEmpty());
    Close();
    // Closing saves to the file in use. In the other cases this creates the default settings file,
    // which did not exist before.
    EXPECT_TRUE(std::filesystem::exists(c.expectIniUsed ? path : Ini()));
}

// The upper-case names check that the extension is compared without regard to case. The missing
// files check that a matching extension alone is not enough.
INSTANTIATE_TEST_SUITE_P(
    Window, ArgumentRules,
    ::testing::Values(ArgumentCase{"app.hex", true, false}, ArgumentCase{"APP.HEX", true, false},
                      ArgumentCase{"app.txt", false, false}, ArgumentCase{"missing.hex", false, false},
                      ArgumentCase{"other.INI", false, true}, ArgumentCase{"missing.ini", false, false}));

TEST_F(WindowLayout, ChoosingAFileLoadsItAndChoosingItAgainReloads)
{
    auto& w = Start();
    const std::string hex = File("fw.hex");
    WriteAll(hex, SmallHex());
    FileDialog.Choice = hex;
    Ctl<QPushButton>(w, "btnSelectFirmwareFilename")->click();
    EXPECT_EQ(FileDialog.Titles.at(0), "Quarzel - Firmware-Datei öffnen");
    // Before a first choice the dialog starts in the program folder; the second time, below, it
    // gets the full name of the file loaded last.
    EXPECT_EQ(FileDialog.Presets.at(0), Folder + "/");
    EXPECT_TRUE(w.Firmware().Loaded);
    EXPECT_EQ(w.Firmware().UsedSize(), 32);
    EXPECT_TRUE(Ctl<QPushButton>(w, "btnUpdateControl")->isEnabled());
    EXPECT_EQ(Ctl<QPlainTextEdit>(w, "memUpdateLog")->toPlainText(), "Firmware-Datei geladen (fw.hex)");
    EXPECT_EQ(w.StatusText(), "Bereit, Firmware-Datei geladen (fw.hex)");

    Ctl<QPushButton>(w, "btnSelectFirmwareFilename")->click();
    EXPECT_EQ(FileDialog.Presets.at(1), hex);
    // The second, identical line proves that choosing the same file loads it again instead of
    // being skipped as unchanged.
    EXPECT_EQ(Ctl<QPlainTextEdit>(w, "memUpdateLog")->toPlainText(),
              "Firmware-Datei geladen (fw.hex)\nFirmware-Datei geladen (fw.hex)");

    // An empty choice stands for a cancelled dialog, which must leave the file name as it was.
    FileDialog.Choice.reset();
    Ctl<QPushButton>(w, "btnSelectFirmwareFilename")->click();
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtFirmwareFilename")->text().toStdString(), Native(hex));
}

TEST_F(WindowLayout, ABrokenFileIsReportedAndLeavesTheNameAndAnEmptyBuffer)
{
    auto& w = Start();
    const std::string hex = File("bad.hex");
    // Only the checksum is wrong. The length 10h and the data bytes 0 to 15, which add up to 78h,
    // give 88h, so the record would have to end in 78 instead of 00.
    WriteAll(hex, ":10000000000102030405060708090A0B0C0D0E0F00\n:00000001FF\n");
    FileDialog.Choice = hex;
    Ctl<QPushButton>(w, "btnSelectFirmwareFilename")->click();
    EXPECT_FALSE(w.Firmware().Loaded);
    EXPECT_FALSE(Ctl<QPushButton>(w, "btnUpdateControl")->isEnabled());
    // The name stays although loading failed, so the user sees which file was meant; the update
    // button stays disabled because nothing is loaded.
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtFirmwareFilename")->text().toStdString(), Native(hex));
    const QStringList log = Ctl<QPlainTextEdit>(w, "memUpdateLog")->toPlainText().split('\n');
    // Exactly one log line: the failure is logged once, and no line about a loaded file goes with
    // it.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(" (bad.hex)"));
    ASSERT_EQ(DialogsRec.Boxes.size(), 1u);
    EXPECT_EQ(DialogsRec.Boxes[0].Text.rfind("Laden der Firmware-Datei fehlgeschlagen:\r\n", 0), 0u);
    EXPECT_TRUE(DialogsRec.Boxes[0].Text.ends_with("\r\n\r\nbad.hex"));
    EXPECT_EQ(DialogsRec.Boxes[0].Flags, mb::IconError);
    EXPECT_EQ(w.StatusText(), "Bereit, keine Firmware-Datei geladen");
}

// Input that is not a positive number is replaced as a whole: "12a" becomes 250, not 12. An empty
// field is allowed, or the user could not clear it to type a new number.
TEST_F(WindowLayout, ConnectTriesFieldStaysAPositiveNumber)
{
    auto& w = Start();
    const std::vector<std::pair<QString, QString>> cases = {
        {"0", "250"}, {"-", "250"}, {"12a", "250"}, {"-5", "250"}, {"", ""}, {"17", "17"}, {"9999", "9999"}};
    for (const auto& [typed, shown] : cases)
    {
        // Each case starts from 5, so that setting the text is a real change; Qt sends no change
        // signal when the text stays the same.
        Ctl<QLineEdit>(w, "edtConnectTries")->setText("5");
        Ctl<QLineEdit>(w, "edtConnectTries")->setText(typed);
        EXPECT_EQ(Ctl<QLineEdit>(w, "edtConnectTries")->text(), shown) << typed.toStdString();
        // After a replacement the cursor has to stand behind the last digit, so typing goes on at
        // the end.
        EXPECT_EQ(Ctl<QLineEdit>(w, "edtConnectTries")->cursorPosition(), shown.size());
    }
}

TEST_F(WindowLayout, AdvancedModeShowsTheTabAndLeavingItReturnsToUpdate)
{
    auto& w = Start();
    // The index stays valid while the tab is invisible, because the page is hidden and not
    // removed.
    const int adv = Ctl<QTabWidget>(w, "PageControl")->indexOf(Ctl<QWidget>(w, "TabAdvanced"));
    EXPECT_FALSE(Ctl<QTabWidget>(w, "PageControl")->isTabVisible(adv));
    Ctl<QCheckBox>(w, "ckbAdvancedMode")->setChecked(true);
    EXPECT_TRUE(Ctl<QTabWidget>(w, "PageControl")->isTabVisible(adv));
    Ctl<QTabWidget>(w, "PageControl")->setCurrentWidget(Ctl<QWidget>(w, "TabAdvanced"));
    // The tab is the current one when it disappears, so the window has to choose another page, and
    // that must be Update.
    Ctl<QCheckBox>(w, "ckbAdvancedMode")->setChecked(false);
    EXPECT_FALSE(Ctl<QTabWidget>(w, "PageControl")->isTabVisible(adv));
    EXPECT_EQ(Ctl<QTabWidget>(w, "PageControl")->currentWidget(), Ctl<QWidget>(w, "TabUpdate"));

    Ctl<QCheckBox>(w, "ckbFWKey")->setChecked(true);
    Ctl<QLineEdit>(w, "edtFWKey")->setText("abc");
    // Unticking only disables the key's controls. The text stays, so ticking the box again brings
    // the old key back.
    Ctl<QCheckBox>(w, "ckbFWKey")->setChecked(false);
    for (QWidget* c : std::initializer_list<QWidget*>{
             Ctl<QRadioButton>(w, "rdbFWKeyOnce"), Ctl<QRadioButton>(w, "rdbFWKeyTenth"),
             Ctl<QComboBox>(w, "cmbFWKeyParseMode"), Ctl<QLineEdit>(w, "edtFWKey")})
        EXPECT_FALSE(c->isEnabled());
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtFWKey")->text(), "abc");
}

// The second argument of LogMessage asks for a message box, the third for a log line. The three
// calls cover log only, neither and both, so two messages reach the log and one opens a box.
TEST_F(WindowLayout, LogAndStatusLinesSplitAtLineBreaks)
{
    auto& w = Start();
    w.LogMessage("eins\r\nzwei", false, true, mb::IconWarning);
    w.LogMessage("nicht", false, false, mb::IconError);
    w.LogMessageFmt(msg::rsinfofirmwareloaded, {"x.hex"}, true, true, mb::IconInformation);
    w.AddStatus("a\r\nb");
    w.AddStatusFmt(msg::rslogduration, {"00:00:01"});
    EXPECT_EQ(Ctl<QPlainTextEdit>(w, "memUpdateLog")->toPlainText(),
              "eins\nzwei\nFirmware-Datei geladen (x.hex)");
    // The status text is joined with "\r\n", whereas the memo's plain text above uses "\n". A
    // message with a line break counts as two lines in both.
    EXPECT_EQ(w.StatusListText(), "a\r\nb\r\nGesamtdauer: 00:00:01");
    ASSERT_EQ(DialogsRec.Boxes.size(), 1u);
    EXPECT_EQ(DialogsRec.Boxes[0].Caption, "Quarzel - Nachricht");
    EXPECT_EQ(DialogsRec.Boxes[0].Flags, mb::IconInformation);
}

TEST_F(WindowLayout, FlashNoticeIsCentredBlinksAndStops)
{
    auto& w = Start();
    w.ShowFlashNotice(true, "Gerät jetzt einschalten!", 1000);
    EXPECT_TRUE(Ctl<QLabel>(w, "lblFlashNotice")->isVisible());
    EXPECT_EQ(Ctl<QLabel>(w, "lblFlashNotice")->text(), "Gerät jetzt einschalten!");
    // The label must be centred in its group. Positions are whole pixels, so half a pixel is
    // allowed: with a group 238 wide and a label 101 wide the exact place is 68.5, and 68 and 69
    // both pass.
    EXPECT_NEAR(Ctl<QLabel>(w, "lblFlashNotice")->x(),
                (Ctl<QGroupBox>(w, "gpbInfo")->width() - Ctl<QLabel>(w, "lblFlashNotice")->width()) / 2.0,
                0.5);
    EXPECT_TRUE(Ctl<QTimer>(w, "tmrFlashNotice")->isActive());
    EXPECT_EQ(Ctl<QTimer>(w, "tmrFlashNotice")->interval(), 1000);
    // The timer's handler is called by hand, so the test sees both halves of the blinking without
    // waiting a second for each.
    w.tmrFlashNoticeTimer();
    EXPECT_FALSE(Ctl<QLabel>(w, "lblFlashNotice")->isVisible());
    w.tmrFlashNoticeTimer();
    EXPECT_TRUE(Ctl<QLabel>(w, "lblFlashNotice")->isVisible());
    // Stopping comes while the notice is visible, so it must both hide the label and stop the
    // timer; a timer left running would bring the notice back.
    w.ShowFlashNotice(false, "", 500);
    EXPECT_FALSE(Ctl<QLabel>(w, "lblFlashNotice")->isVisible());
    EXPECT_FALSE(Ctl<QTimer>(w, "tmrFlashNotice")->isActive());
}

} // namespace
} // namespace quarzel::test
