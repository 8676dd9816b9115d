// A package that names its USB device selects that device's port, at start and when it is plugged
// in; the maker's window writes the device into the package. Keys as a Windows user presses them.
#include "window_fixture.h"

#include "main/fit_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#ifdef _WIN32
#include "platform/win32_windows.h"
#endif

namespace quarzel::test
{
namespace
{

// The UsbDevice values in the cases further down are written against these two ids: "16C0:05E1"
// means this one and "0403:6001" the next. Changing an id here means changing those strings as
// well.
const std::string Quarzel = QuarzelAdapter;
const std::string Other = "VID_0403&PID_6001";

// Runs the window on a made-up set of serial ports. The window's port callback reads the list in
// Devices, so a test can add a device while the window is open. An ini file has to be written
// before StartWith, because the window is built there.
class WindowPackageDevice : public WindowFixture
{
  protected:
    WindowPackageDevice()
    {
        // The folder must exist before a device node can be created in it, and app.hex before a
        // package that names it is opened.
        std::filesystem::create_directories(DevFolder);
        WriteAll(File("app.hex"), SmallHex());
    }

    // Fills the existing list instead of replacing the pointer, so every holder of Devices sees
    // the new content. A second call would replace the window, but leave the nodes of the first.
    MainWindow& StartWith(std::vector<PluggedDevice> devices)
    {
        *Devices = std::move(devices);
        // The nodes are made before the window, so the starting devices do not look like newly
        // plugged ones. Device 3 becomes "ttyUSB3".
        for (const PluggedDevice& d : *Devices)
            std::ofstream(DevFolder / ("ttyUSB" + std::to_string(d.Number))) << "";
        auto env = Env();
        // The callback holds its own shared pointer, which keeps the list alive for as long as the
        // window may ask for ports. It builds the ports anew at each call, so a device added by
        // Plug appears at the next reading.
        env.ports = [devices = Devices] { return RegistryPortsOf(*devices); };
        env.portFolders = std::vector<std::string>{DevFolder.string()};
        Window = std::make_unique<MainWindow>(env);
        Window->show();
        // Window shortcuts (the tab keys) act in the active window only.
        Window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        QCoreApplication::processEvents();
        return *Window;
    }

    // ComPort=9 is a port that no test using this package plugs in, so a selected 3, 5 or 7 cannot
    // have come from it. An empty usbDevice still writes the key, with nothing after the equals
    // sign.
    void WritePackage(const std::string& usbDevice)
    {
        WriteAll(Ini(), "[Quarzel]\nFirmwareFilename=app.hex\nComPort=9\n[PaketMode]\nEnabled=1\nUsbDevice=" +
                            usbDevice + "\n");
    }

    // Adds the device and then announces it the way the platform does: a message to the window on
    // Windows, a new node in the watched folder elsewhere. The port list may follow later, so
    // callers wait for its new count before they check the selection.
    void Plug(const PluggedDevice& device)
    {
        // The list must be complete before the announcement, or the window could read the ports
        // without the new device.
        Devices->push_back(device);
#ifdef _WIN32
        SendMessageW(reinterpret_cast<HWND>(Window->winId()), WM_DEVICECHANGE,
                     0x0007 /* DBT_DEVNODES_CHANGED */, 0);
#else
        std::ofstream(DevFolder / ("ttyUSB" + std::to_string(device.Number))) << "";
#endif
    }

    QComboBox* Ports() const
    {
        return Ctl<QComboBox>(*Window, "cmbComPort");
    }
    // Gives the port number stored with the entry, not its place in the list, and -1 when nothing
    // is selected. The first entry therefore gives 3 in these tests, not 0.
    int SelectedPort() const
    {
        return Ports()->currentIndex() < 0 ? -1 : Ports()->currentData().toInt();
    }

    std::filesystem::path DevFolder = Temp.Path() / "dev";
    std::shared_ptr<std::vector<PluggedDevice>> Devices = std::make_shared<std::vector<PluggedDevice>>();
};

// Selected is a port number, as returned by SelectedPort.
struct SelectCase
{
    const char* UsbDevice;
    int Selected;
};

class PackageSelectsItsDevice : public WindowPackageDevice, public ::testing::WithParamInterface<SelectCase>
{
};

// Three ports: a built-in one first, then two adapters; the stored ComPort never counts in a package.
TEST_P(PackageSelectsItsDevice, AmongThreePorts)
{
    // Written first, since the package is read while the window starts.
    WritePackage(GetParam().UsbDevice);
    StartWith({{3, "", ""}, {5, Other, "A50285BI"}, {7, Quarzel, "QZ0007"}});
    ASSERT_EQ(Ports()->count(), 3);
    EXPECT_TRUE(Window->IsPackageModeActive());
    EXPECT_EQ(SelectedPort(), GetParam().Selected);
    // The options for an update must name the same port as the list shows, not the stored ComPort.
    EXPECT_EQ(Window->ReadUpdateOptions().ComPort, GetParam().Selected);
}

// The second case shows that letter case and a left-out leading zero do not matter:
// "16c0:5e1:qz0007" still finds port 7. With a serial number in the value, matching vendor and
// product are not enough: QZ0001 does not accept QZ0007 and falls back to port 3.
INSTANTIATE_TEST_SUITE_P(Values, PackageSelectsItsDevice,
                         ::testing::Values(SelectCase{"16C0:05E1", 7}, SelectCase{"16c0:5e1:qz0007", 7},
                                           SelectCase{"0403:6001", 5},
                                           // None matches, or the value names no device: the first port.
                                           SelectCase{"16C0:05E1:QZ0001", 3}, SelectCase{"16C0:FFFF", 3},
                                           SelectCase{"kein Gerät", 3}, SelectCase{"", 3}));

// Starts without the named device, so port 3 is only a stopgap that must give way once QZ0007
// arrives. Each step waits for the list to grow first, because an unchanged selection proves
// nothing before the change has been handled.
TEST_F(WindowPackageDevice, FollowsTheDeviceWhenItIsPluggedIn)
{
    WritePackage("16C0:05E1:QZ0007");
    StartWith({{3, "", ""}, {5, Other, "A50285BI"}});
    ASSERT_EQ(SelectedPort(), 3);

    // Another adapter of the same kind is not the one.
    Plug({6, Quarzel, "QZ0006"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Ports()->count() == 3; }, 10000));
    EXPECT_EQ(SelectedPort(), 3);

    Plug({7, Quarzel, "QZ0007"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Ports()->count() == 4; }, 10000));
    EXPECT_EQ(SelectedPort(), 7);

    // Once chosen, a later change keeps the user's choice.
    Ports()->setCurrentIndex(0);
    // QZ0007 is still plugged in here. If every change selected the package's device again, the
    // selection would jump from 3 back to 7.
    Plug({8, Other, "A50285BJ"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Ports()->count() == 5; }, 10000));
    EXPECT_EQ(SelectedPort(), 3);
}

#ifdef _WIN32
// The saved file is compared with its line ends as they stand in the text read back, and these
// differ by platform.
const std::string LineEnd = "\r\n";
#else
const std::string LineEnd = "\n";
#endif

struct SaveCase
{
    int Port;
    // State of the ckbPakUsbSerial box: ticked asks for the serial number to be added to vendor
    // and product.
    bool ThisDevice;
    const char* Line; // the UsbDevice line written; empty: none
};

class MakerSavesTheDevice : public WindowPackageDevice, public ::testing::WithParamInterface<SaveCase>
{
};

TEST_P(MakerSavesTheDevice, IntoThePackage)
{
    const SaveCase& c = GetParam();
    // The system names a device without a serial number of its own.
    StartWith({{3, "", ""}, {7, Quarzel, "QZ0007"}, {9, Other, "6&2A3B4C5D&0&2"}});
    // Looks the entry up by its port number, so the case does not depend on the order of the list.
    Ports()->setCurrentIndex(Ports()->findData(c.Port));
    Ctl<QCheckBox>(*Window, "ckbEnablePaketMode")->setChecked(true);
    Ctl<QCheckBox>(*Window, "ckbPakUsbSerial")->setChecked(c.ThisDevice);
    // Set before the save, which takes its answers from here while it runs.
    DialogsRec.Answers = {mb::IdYes, mb::IdNo};
    Window->btnSavePaketSettingsClick();
    ASSERT_TRUE(DialogsRec.Messages.empty());

    const std::string text = ReadFile(Ini());
    // Cuts off everything before the section. If the section was not written, find gives npos and
    // substr throws, which fails the test.
    const std::string package = text.substr(text.find("[PaketMode]"));
    // Checking the end of the text covers both content and absence: when no device line is
    // expected, HidePassword=0 must be the very last line, so a UsbDevice line after it would
    // fail.
    if (*c.Line)
        EXPECT_TRUE(package.ends_with(std::string("HidePassword=0") + LineEnd + c.Line + LineEnd)) << package;
    else
        EXPECT_TRUE(package.ends_with(std::string("HidePassword=0") + LineEnd)) << package;
}

INSTANTIATE_TEST_SUITE_P(Values, MakerSavesTheDevice,
                         ::testing::Values(SaveCase{7, false, "UsbDevice=16C0:05E1"},
                                           SaveCase{7, true, "UsbDevice=16C0:05E1:QZ0007"},
                                           // A device without its own serial number: vendor and product.
                                           SaveCase{9, true, "UsbDevice=0403:6001"},
                                           // A built-in port: no key.
                                           SaveCase{3, true, ""}));

TEST_F(WindowPackageDevice, ThisDeviceIsEnabledWithThePackageSwitchesAndResetToUnticked)
{
    StartWith({{3, "", ""}});
    auto* box = Ctl<QCheckBox>(*Window, "ckbPakUsbSerial");
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    Ctl<QCheckBox>(*Window, "ckbEnablePaketMode")->setChecked(true);
    EXPECT_TRUE(box->isEnabled());
    // Ticked first, so that the reset has something to undo.
    box->setChecked(true);
    DialogsRec.Answers = {mb::IdYes};
    Ctl<QPushButton>(*Window, "btnClearSettings")->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
}

// The minimal window hides the notice's own place: the progress label shows it, whole, and is put
// back as it was when the notice ends. The normal window leaves the label alone.
TEST_F(WindowPackageDevice, MinimalWindowShowsTheNoticeOnTheProgressLabel)
{
    WriteAll(Ini(), "[Quarzel]\nFirmwareFilename=app.hex\n[PaketMode]\nEnabled=1\nMiniGUI=1\n");
    StartWith({{3, "", ""}});
    auto* label = Ctl<FitLabel>(*Window, "lblUpdateProgress");
    ASSERT_TRUE(Ctl<QGroupBox>(*Window, "gpbInfo")->isHidden());
    // The look before any notice, kept for comparison at the end.
    const QString caption = label->text();
    const QColor colour = label->palette().color(QPalette::WindowText);
    const QFont font = label->font();

    // The second round begins while the first notice is still on. The final checks thus also prove
    // that the first notice was not remembered as the label's normal look.
    for (const char* notice : {"Gerät wieder einschalten!", "Switch the device on again!"})
    {
        Window->ShowFlashNotice(true, notice, 500);
        EXPECT_EQ(label->text().toStdString(), notice);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
        QFont drawn = label->font();
        // The text is measured at the size the label draws it in, which can differ from the size
        // set in its font.
        drawn.setPixelSize(label->FittedPixelSize());
        const QFontMetrics fm(drawn);
        EXPECT_LE(fm.horizontalAdvance(label->text()), label->contentsRect().width()) << notice;
        EXPECT_LE(fm.height(), label->contentsRect().height()) << notice;
        // The blink step is called directly, with no wait for the timer. Three calls hide, show
        // and hide the label, so it is left hidden: the next notice, or the end of the notice, has
        // to make it visible again.
        Window->tmrFlashNoticeTimer();
        EXPECT_FALSE(label->isVisible());
        Window->tmrFlashNoticeTimer();
        EXPECT_TRUE(label->isVisible());
        Window->tmrFlashNoticeTimer();
    }
    Window->ShowFlashNotice(false, "", 500);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), caption);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), colour);
    EXPECT_EQ(label->font(), font);
    EXPECT_FALSE(Ctl<QTimer>(*Window, "tmrFlashNotice")->isActive());
}

TEST_F(WindowPackageDevice, NormalWindowKeepsTheNoticeInItsGroup)
{
    StartWith({{3, "", ""}});
    auto* label = Ctl<FitLabel>(*Window, "lblUpdateProgress");
    auto* notice = Ctl<QLabel>(*Window, "lblFlashNotice");
    // A text wider than the group at the notice's 18 pixels is drawn smaller, whole and centred.
    for (const char* text : {"Switch the device on again!", "Gerät wieder einschalten!"})
    {
        // Both texts go through the same label, so the second is also checked after the first has
        // been fitted.
        Window->ShowFlashNotice(true, text, 500);
        EXPECT_GE(notice->x(), 0) << text;
        EXPECT_LE(notice->x() + notice->width(), notice->parentWidget()->width()) << text;
        EXPECT_LE(notice->fontMetrics().horizontalAdvance(notice->text()), notice->width()) << text;
    }
    EXPECT_EQ(label->text(), "Fortschritt");
    EXPECT_TRUE(notice->isVisible());
    // In the minimal window this first step would hide the progress label; here it has to stay
    // visible.
    Window->tmrFlashNoticeTimer();
    EXPECT_TRUE(label->isVisible());
    Window->ShowFlashNotice(false, "", 500);
}

// Keys: Enter presses the focused button; the tab keys switch tabs from every control and change
// no value on the way.
TEST_F(WindowPackageDevice, EnterOnTheFocusedStartButtonStartsTheUpdate)
{
    StartWith({{3, "", ""}});
    Ctl<QLineEdit>(*Window, "edtFirmwareFilename")->setText(QString::fromStdString(File("app.hex")));
    ASSERT_TRUE(Window->Firmware().Loaded);
    // Drops anything recorded while starting and loading, so that the count of one below belongs
    // to the key press alone.
    DialogsRec.Boxes.clear();
    auto* start = Ctl<QPushButton>(*Window, "btnUpdateControl");
    // Qt reports the main Return key and the Enter key of the number pad as different keys, so
    // both are tried.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter})
    {
        // Answering no keeps the update from running, which leaves the button ready for the second
        // key.
        DialogsRec.Answers = {mb::IdNo};
        start->setFocus();
        QTest::keyClick(start, key);
        ASSERT_EQ(DialogsRec.Boxes.size(), 1u) << key;
        EXPECT_NE(DialogsRec.Boxes[0].Text.find("Update wirklich durchführen?"), std::string::npos);
        DialogsRec.Boxes.clear();
    }
    // Without the start question: Enter on a disabled button does nothing.
    start->setEnabled(false);
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_TRUE(DialogsRec.Boxes.empty());
}

// From and To are object names of tab pages; the key is pressed on From and must lead to To.
struct TabKeyCase
{
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    const char* From;
    const char* To;
};

class TabKeys : public WindowPackageDevice, public ::testing::WithParamInterface<TabKeyCase>
{
};

TEST_P(TabKeys, SwitchTabsAndLeaveTheControlAlone)
{
    const TabKeyCase& c = GetParam();
    // Enabled=1 brings the advanced tab into the row, and 57600 is a known value that a key
    // reaching the list box would change.
    WriteAll(Ini(), "[Advanced]\nEnabled=1\nBaudRate=57600\n");
    // Two ports are needed: with a single entry, a key that reached the port list could not change
    // the selection and would go unnoticed.
    StartWith({{3, "", ""}, {5, "", ""}});
    auto* tabs = Ctl<QTabWidget>(*Window, "PageControl");
    auto* baud = Ctl<QComboBox>(*Window, "cmbBaudRate");
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->objectName() == c.From)
            tabs->setCurrentIndex(i);
    const std::string from = c.From;
    // The control must lie on the page in front, since a widget on a hidden page cannot take the
    // focus.
    QWidget* focus = Ports();
    if (from == "TabAdvanced")
        focus = baud;
    else if (from == "TabInfo")
        focus = Ctl<QCheckBox>(*Window, "ckbEnablePaketMode");
    focus->setFocus();
    QTest::keyClick(focus, c.Key, c.Modifiers);
    EXPECT_EQ(tabs->currentWidget()->objectName().toStdString(), c.To);
    EXPECT_EQ(baud->currentData().toInt(), 57600);
    EXPECT_EQ(SelectedPort(), 3);
}

// The tabs run TabUpdate, TabAdvanced, TabInfo and wrap at both ends: PageUp on the first leads to
// TabInfo, Tab on the last to TabUpdate. Shift with Tab arrives in Qt as Key_Backtab, so that case
// names both the key and the modifier.
INSTANTIATE_TEST_SUITE_P(
    Values, TabKeys,
    ::testing::Values(TabKeyCase{Qt::Key_PageDown, Qt::ControlModifier, "TabAdvanced", "TabInfo"},
                      TabKeyCase{Qt::Key_PageUp, Qt::ControlModifier, "TabAdvanced", "TabUpdate"},
                      TabKeyCase{Qt::Key_Tab, Qt::ControlModifier, "TabAdvanced", "TabInfo"},
                      TabKeyCase{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "TabAdvanced",
                                 "TabUpdate"},
                      TabKeyCase{Qt::Key_PageDown, Qt::ControlModifier, "TabUpdate", "TabAdvanced"},
                      TabKeyCase{Qt::Key_PageUp, Qt::ControlModifier, "TabUpdate", "TabInfo"},
                      TabKeyCase{Qt::Key_Tab, Qt::ControlModifier, "TabInfo", "TabUpdate"}));

// A tab the tab row does not show is skipped.
TEST_F(WindowPackageDevice, TabKeysSkipTheHiddenAdvancedTab)
{
    // Without an ini that enables it, the advanced tab stays out of the row, so one step leads
    // from TabUpdate straight to TabInfo.
    StartWith({{3, "", ""}});
    auto* tabs = Ctl<QTabWidget>(*Window, "PageControl");
    Ports()->setFocus();
    QTest::keyClick(Ports(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentWidget()->objectName(), "TabInfo");
    // Sent to the page itself and not to a control on it; the way back must skip the hidden tab
    // too.
    QTest::keyClick(tabs->currentWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentWidget()->objectName(), "TabUpdate");
}

} // namespace
} // namespace quarzel::test
