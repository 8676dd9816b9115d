// The window for assistive technology and the keyboard, in process through Qt's accessible
// interfaces: names in both languages and their caption relations, the window's role, the hidden
// tab, Alt keys and the tab order, and the power-on instruction as a focused alert. The same window
// through AT-SPI, with a whole update: tests/a11y.
#include "window_fixture.h"

#include "i18n/catalogue.h"
#include "i18n/form_texts.h"
#include "i18n/language_choice.h"
#include "i18n/messages.h"
#include "main/mnemonic.h"
#include "main/notice_announcer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>

#include <map>
#include <vector>

namespace quarzel::test
{
namespace
{

std::string SourceFile(const std::string& name)
{
    const char* root = std::getenv("QUARZEL_SOURCE_DIR");
    return root ? std::string(root) + "/" + name : name;
}

QAccessibleInterface* Accessible(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

std::string Name(QObject* object)
{
    return Accessible(object)->text(QAccessible::Name).toStdString();
}

// A window in the given language; the translation goes again with the fixture.
class WindowAccessibility : public WindowFixture, public ::testing::WithParamInterface<std::string>
{
  protected:
    ~WindowAccessibility() override
    {
        Window.reset();
        i18n::RemoveTranslation();
        i18n::RemoveFormTexts();
    }

    MainWindow& StartIn(const std::string& language)
    {
        EXPECT_EQ(i18n::LanguageChoice::Install({language}, {SourceFile("translations")}), language);
        MainWindow& w = Start();
        QApplication::setActiveWindow(&w);
        return w;
    }

    bool English() const { return GetParam() == "en"; }
};

struct NamedControl
{
    const char* Control;
    const char* German;
    const char* English;
    // The caption label the control is labelled by; null: none.
    const char* Label;
};

// Controls whose name is not their own caption: a caption label beside them, or a catalogue text.
const NamedControl NamedControls[] = {
    {"cmbComPort", "Port", "Port", "lblComPort"},
    {"edtBootloaderPassword", "Bootloader-Passwort", "Bootloader password", "lblBootloaderPassword"},
    {"edtFirmwareFilename", "Firmware-Datei", "Firmware file", "lblFirmwareFilename"},
    {"memUpdateLog", "Informationsliste", "Information list", nullptr},
    {"memUpdateStatus", "Statusliste", "Status list", nullptr},
    {"pgbProgramConnect", "Verbinden", "Connect", "lblProgramConnect"},
    {"pgbProgramWrite", "Programmieren", "Program", "lblProgramWrite"},
    {"pgbProgramVerify", "Überprüfen", "Verify", "lblProgramVerify"},
    {"pgbUpdateProgress", "Fortschritt", "Progress", nullptr},
    {"cmbBaudRate", "Baudrate", "Baud rate", "lblBaudRate"},
    {"edtConnectTries", "Verbindungsversuche", "Connection attempts", "lblConnectTries"},
    {"rdbFWKeyOnce", "Firmware-Passwort einmal senden", "Send the firmware key once", nullptr},
    {"rdbFWKeyTenth", "Firmware-Passwort bei jedem 10. Verbindungsversuch senden",
     "Send the firmware key on every 10th connection attempt", nullptr},
    {"cmbFWKeyParseMode", "Eingabeformat des Firmware-Passworts", "Input format of the firmware key",
     nullptr},
    {"edtFWKey", "Zeichen des Firmware-Passworts", "Characters of the firmware key", nullptr},
    {"stgMemoryView", "Programm (Hex-Ansicht)", "Program (hex view)", nullptr},
    {"edtVersionInfo", "Programmversion", "Program version", nullptr},
    // Named by their own caption, without its Alt marker.
    {"btnUpdateControl", "Update starten!", "Start update!", nullptr},
    {"ckbProgramVerify", "Überprüfen", "Verify", nullptr},
};

TEST_P(WindowAccessibility, EveryControlIsNamedInTheLanguageOfTheRunAndRelatedToItsCaption)
{
    MainWindow& w = StartIn(GetParam());
    for (const NamedControl& c : NamedControls)
    {
        SCOPED_TRACE(c.Control);
        QWidget* control = Ctl<QWidget>(w, c.Control);
        EXPECT_EQ(Name(control), English() ? c.English : c.German);
        const auto labels = Accessible(control)->relations(QAccessible::Label);
        if (c.Label)
        {
            ASSERT_EQ(labels.size(), 1);
            EXPECT_EQ(labels[0].first->object(), Ctl<QLabel>(w, c.Label));
        }
        else
        {
            EXPECT_TRUE(labels.isEmpty());
        }
    }
    // A drop-down list shows its entry as its value, not as its name.
    auto* ports = Accessible(Ctl<QWidget>(w, "cmbComPort"));
    EXPECT_EQ(ports->text(QAccessible::Value).toStdString(),
              Ctl<QComboBox>(w, "cmbComPort")->currentText().toStdString());
#ifdef Q_OS_UNIX
    // Qt's own interface names it by the entry there; ours keeps the entry as its read-only text.
    ASSERT_NE(ports->textInterface(), nullptr);
    EXPECT_EQ(ports->textInterface()->text(0, ports->textInterface()->characterCount()),
              Ctl<QComboBox>(w, "cmbComPort")->currentText());
#endif
    // The port list's hint is the entry; what the list is for comes from the catalogue.
    EXPECT_EQ(ports->text(QAccessible::Description).toStdString(),
              English() ? "Serial port the device is connected to"
                        : "Serielle Schnittstelle, an der das Gerät angeschlossen ist");
}

TEST_P(WindowAccessibility, TheWindowIsAFrameAndTheHiddenTabIsHiddenForAssistiveTechnology)
{
    MainWindow& w = StartIn(GetParam());
    EXPECT_EQ(Accessible(&w)->role(), QAccessible::Window);
    auto* bar = Accessible(Ctl<QTabWidget>(w, "PageControl")->tabBar());
    ASSERT_EQ(bar->childCount(), 3);
    const auto tab = [bar](int i) { return bar->child(i); };
    EXPECT_EQ(tab(1)->role(), QAccessible::PageTab);
    EXPECT_EQ(tab(1)->text(QAccessible::Name).toStdString(), English() ? "Advanced" : "Erweitert");
    EXPECT_TRUE(tab(1)->state().invisible);
    EXPECT_TRUE(tab(1)->rect().isEmpty());
    EXPECT_FALSE(tab(2)->state().invisible);
    EXPECT_TRUE(tab(0)->state().selected);
    // Qt's own focus event names a tab by its index: the child of that index is that tab.
    EXPECT_EQ(bar->indexOfChild(tab(2)), 2);

    Ctl<QCheckBox>(w, "ckbAdvancedMode")->click();
    EXPECT_FALSE(tab(1)->state().invisible);
    tab(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Ctl<QTabWidget>(w, "PageControl")->currentIndex(), 1);
    EXPECT_EQ(bar->text(QAccessible::Name).toStdString(), English() ? "Advanced" : "Erweitert");
}

struct AltKey
{
    const char* Tab;
    char German;
    char English;
    // The control that gets the focus.
    const char* Control;
};

const AltKey AltKeys[] = {
    {"TabUpdate", 'P', 'P', "cmbComPort"},          {"TabUpdate", 'B', 'B', "edtBootloaderPassword"},
    {"TabUpdate", 'F', 'F', "edtFirmwareFilename"}, {"TabUpdate", 'I', 'I', "memUpdateLog"},
    {"TabUpdate", 'S', 'S', "memUpdateStatus"},     {"TabUpdate", 'E', 'A', "ckbAdvancedMode"},
    {"TabAdvanced", 'B', 'B', "cmbBaudRate"},       {"TabAdvanced", 'V', 'C', "edtConnectTries"},
    {"TabAdvanced", 'W', 'O', "ckbDetectOneWire"},  {"TabAdvanced", 'D', 'D', "ckbToggleDTR"},
    {"TabAdvanced", 'R', 'V', "ckbProgramVerify"},  {"TabAdvanced", 'U', 'L', "ckbSaveLog"},
    {"TabInfo", 'E', 'C', "ckbEnablePaketMode"},
};

// Every Alt key of a tab leads to one control: the keys marked in the captions of a tab (and of the
// window around the tabs) are unique, and a key gives the focus to its control.
TEST_P(WindowAccessibility, AltKeysAreUniquePerTabAndReachTheirControls)
{
    WriteAll(Ini(), "[Advanced]\nEnabled=1\n");
    MainWindow& w = StartIn(GetParam());
    auto* tabs = Ctl<QTabWidget>(w, "PageControl");
    for (int page = 0; page < tabs->count(); ++page)
    {
        std::map<QChar, std::string> keys;
        for (QWidget* widget : tabs->widget(page)->findChildren<QWidget*>())
        {
            QString caption;
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                caption = button->text();
            else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy())
                caption = label->text();
            else if (auto* group = qobject_cast<QGroupBox*>(widget))
                caption = group->title();
            const int marker = caption.indexOf('&');
            if (marker < 0 || marker + 1 >= caption.size())
                continue;
            const QChar key = caption[marker + 1].toUpper();
            EXPECT_EQ(keys.count(key), 0u)
                << tabs->widget(page)->objectName().toStdString() << ": Alt+" << QString(key).toStdString()
                << " for " << keys[key] << " and " << widget->objectName().toStdString();
            keys[key] = widget->objectName().toStdString();
            EXPECT_EQ(WithoutMnemonic(caption).size(), caption.size() - 1);
        }
        EXPECT_GE(keys.size(), 8u) << tabs->widget(page)->objectName().toStdString();
    }
    for (const AltKey& k : AltKeys)
    {
        SCOPED_TRACE(k.Control);
        tabs->setCurrentWidget(Ctl<QWidget>(w, k.Tab));
        QWidget* target = Ctl<QWidget>(w, k.Control);
        const char key = English() ? k.English : k.German;
        QTest::keyClick(&w, static_cast<Qt::Key>(Qt::Key_A + (key - 'A')), Qt::AltModifier);
        EXPECT_EQ(w.focusWidget(), target)
            << "Alt+" << key << ": "
            << (w.focusWidget() ? w.focusWidget()->objectName().toStdString() : "none");
    }
}

// Tab walks the Update tab in reading order; the read-only file name and both lists are stops.
TEST_P(WindowAccessibility, TabWalksTheUpdateTabInReadingOrder)
{
    WriteAll(File("app.hex"), SmallHex());
    WriteAll(Ini(), "[Quarzel]\nFirmwareFilename=" + File("app.hex") + "\n");
    MainWindow& w = StartIn(GetParam());
    Ctl<QWidget>(w, "cmbComPort")->setFocus();
    std::vector<std::string> reached = {w.focusWidget()->objectName().toStdString()};
    for (int i = 0; i < 7; ++i)
    {
        QTest::keyClick(w.focusWidget(), Qt::Key_Tab);
        reached.push_back(w.focusWidget()->objectName().toStdString());
    }
    const std::vector<std::string> order = {"cmbComPort",
                                            "edtBootloaderPassword",
                                            "ckbAdvancedMode",
                                            "edtFirmwareFilename",
                                            "btnSelectFirmwareFilename",
                                            "btnUpdateControl",
                                            "memUpdateLog",
                                            "memUpdateStatus"};
    EXPECT_EQ(reached, order);
    // Tab leaves a list; it types nothing into it.
    EXPECT_TRUE(Ctl<QPlainTextEdit>(w, "memUpdateStatus")->isReadOnly());
    EXPECT_TRUE(Ctl<QPlainTextEdit>(w, "memUpdateStatus")->textInteractionFlags() &
                Qt::TextSelectableByKeyboard);
}

class PowerOnInstruction : public WindowAccessibility
{
};

TEST_P(PowerOnInstruction, IsAFocusedAlertOverTheNoticeUntilTheRunGoesOn)
{
    const bool minimal = GetParam() == "minimal";
    if (minimal)
    {
        WriteAll(File("app.hex"), SmallHex());
        WriteAll(Ini(),
                 "[Quarzel]\nFirmwareFilename=" + File("app.hex") + "\n[PaketMode]\nEnabled=1\nMiniGUI=1\n");
    }
    MainWindow& w = Start();
    QApplication::setActiveWindow(&w);
    QWidget* before = Ctl<QWidget>(w, "cmbComPort");
    before->setFocus();
    // No meta-object of its own: found by name.
    auto* announcer = dynamic_cast<NoticeAnnouncer*>(w.findChild<QWidget*>("NoticeAnnouncer"));
    ASSERT_NE(announcer, nullptr);
    EXPECT_FALSE(announcer->Announcing());
    EXPECT_FALSE(announcer->focusPolicy() & Qt::TabFocus);

    const std::string instruction = i18n::Text(msg::rsnoticerestart);
    w.Notice(UpdateNotice::SwitchOn);
    EXPECT_TRUE(announcer->Announcing());
    EXPECT_EQ(w.focusWidget(), announcer);
    EXPECT_EQ(Accessible(announcer)->role(), QAccessible::AlertMessage);
    EXPECT_EQ(Name(announcer), instruction);
    // Over the notice as the window shows it; the mouse goes through.
    QWidget* place = Ctl<QWidget>(w, minimal ? "lblUpdateProgress" : "lblFlashNotice");
    EXPECT_EQ(announcer->geometry(), QRect(place->mapTo(&w, QPoint(0, 0)), place->size()));
    EXPECT_TRUE(announcer->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The notice blinks; the alert and its focus stay.
    w.tmrFlashNoticeTimer();
    w.tmrFlashNoticeTimer();
    w.tmrFlashNoticeTimer();
    EXPECT_EQ(w.focusWidget(), announcer);

    // The device answered: the run goes on, the focus moves on to the status list (the minimal
    // window has none: back to where it was).
    w.Notice(UpdateNotice::Running);
    EXPECT_FALSE(announcer->Announcing());
    EXPECT_EQ(w.focusWidget(), minimal ? before : Ctl<QWidget>(w, "memUpdateStatus"));
    w.Notice(UpdateNotice::Off);
    EXPECT_FALSE(announcer->Announcing());

    // A focus the user moved elsewhere meanwhile stays there.
    w.Notice(UpdateNotice::StartBootloader);
    EXPECT_EQ(Name(announcer), i18n::Text(msg::rsnoticestartboot));
    QWidget* chosen = Ctl<QWidget>(w, "btnUpdateControl");
    chosen->setEnabled(true);
    chosen->setFocus();
    w.Notice(UpdateNotice::Off);
    EXPECT_FALSE(announcer->Announcing());
    EXPECT_EQ(w.focusWidget(), chosen);
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowAccessibility, ::testing::Values("de", "en"));
INSTANTIATE_TEST_SUITE_P(Windows, PowerOnInstruction, ::testing::Values("normal", "minimal"));

} // namespace
} // namespace quarzel::test
