// The start button: refusals, and whole updates against quarzel-devsim registered as a COM port.
#include "window_fixture.h"

#include "main/fit_label.h"
#include "main/qt_dialogs.h"
#include "main/signal_watch.h"
#ifndef _WIN32
#include "platform/com_port_names.h"
#include "platform/posix_serial_port.h"
#include "tests/support/devsim_process.h"
#endif
#include "platform/run_interruption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>

namespace quarzel::test
{
namespace
{

// Common ground of the start button tests: LoadFirmware brings a window from Start() to the point
// where pressing the button can begin a run. What a test then changes decides between a refusal
// and a run.
class WindowUpdate : public WindowFixture
{
  protected:
    // Loads the file the way a user does, by its name in the edit field. The load is over when
    // setText returns, since Loaded is asserted right after it.
    void LoadFirmware(MainWindow& w)
    {
        Hex = File("app.hex");
        WriteAll(Hex, SmallHex());
        Ctl<QLineEdit>(w, "edtFirmwareFilename")->setText(QString::fromStdString(Hex));
        ASSERT_TRUE(w.Firmware().Loaded);
        // Boxes shown up to here are dropped, so the tests can count and index from the first box
        // of the update itself.
        DialogsRec.Boxes.clear();
    }
    // Kept as a member because tests delete the file after loading it, or look for the log beside
    // it under Hex + "_UpdateLog.txt".
    std::string Hex;
};

// One way to be refused. arrange runs after a valid firmware is loaded, so the thing it takes away
// is the one reason left; text and flags are then compared with the last box.
struct RefusalCase
{
    const char* what;
    std::function<void(MainWindow&)> arrange;
    const char* text;
    int flags;
};

TEST_F(WindowUpdate, RefusalsShowTheirBoxAndLeaveTheWindowIdle)
{
    // The texts are compared whole, line breaks included. The last case captures this because Hex
    // gets its value only in LoadFirmware, long after the table is built; the lambda reads it when
    // it is called.
    const std::vector<RefusalCase> cases = {
        {"no port", [](MainWindow& w) { Ctl<QComboBox>(w, "cmbComPort")->setCurrentIndex(-1); },
         "Kein COM-Port ausgewählt.\r\n\r\nNichts zu tun!", mb::IconInformation},
        {"no baud rate in advanced mode",
         [](MainWindow& w)
         {
             Ctl<QCheckBox>(w, "ckbAdvancedMode")->setChecked(true);
             Ctl<QComboBox>(w, "cmbBaudRate")->setCurrentIndex(-1);
         },
         "Keine Baudrate ausgewählt.\r\n\r\nNichts zu tun!", mb::IconInformation},
        {"no password", [](MainWindow& w) { Ctl<QLineEdit>(w, "edtBootloaderPassword")->clear(); },
         "Kein Passwort: Verbindungsaufbau nicht möglich!\r\nMindestens ein Zeichen ist notwendig",
         mb::IconError},
        {"no step",
         [](MainWindow& w)
         {
             Ctl<QCheckBox>(w, "ckbAdvancedMode")->setChecked(true);
             // Both steps have to be off. With one of them still on there would be something to
             // do, and this refusal would not come.
             Ctl<QCheckBox>(w, "ckbProgramWrite")->setChecked(false);
             Ctl<QCheckBox>(w, "ckbProgramVerify")->setChecked(false);
         },
         "Mindestens einen Schritt (Programmieren/Überprüfen) auswählen.\r\n\r\nNichts zu tun!",
         mb::IconInformation},
        {"file deleted before the reload", [this](MainWindow&) { std::filesystem::remove(Hex); },
         "Keine oder ungültige Firmware-Datei geladen.\r\n\r\nNichts zu tun!", mb::IconInformation},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new recorder drops the boxes and scripted answers of the previous case. It is assigned
        // in place, so the object stays the same one, and it is done before Start() builds the
        // next window.
        DialogsRec = RecordingDialogs();
        auto& w = Start();
        LoadFirmware(w);
        c.arrange(w);
        RunUpdate(w);
        ASSERT_FALSE(DialogsRec.Boxes.empty());
        // The last box is the one compared, so a box that the arranging itself might open does not
        // disturb the case.
        EXPECT_EQ(DialogsRec.Boxes.back().Text, c.text);
        EXPECT_EQ(DialogsRec.Boxes.back().Flags, c.flags);
        EXPECT_EQ(DialogsRec.Boxes.back().Caption, "Quarzel - Nachricht");
        EXPECT_FALSE(w.IsUpdateRunning());
        // An empty status list shows that the refusal came before the run wrote its first line,
        // not that a run began and was undone.
        EXPECT_TRUE(Ctl<QPlainTextEdit>(w, "memUpdateStatus")->toPlainText().isEmpty());
        EXPECT_TRUE(Ctl<QComboBox>(w, "cmbComPort")->isEnabled());
        // The window goes before the next round replaces the recorder; the reference w must not be
        // used after this.
        Window.reset();
    }
}

// The start button reads the file again instead of relying on what was loaded earlier. When that
// reload fails, the earlier firmware is dropped too: Loaded turns false, the name field is
// emptied, and the button stays disabled until another file is loaded.
TEST_F(WindowUpdate, ReloadOfADeletedFileDisablesTheStartButton)
{
    auto& w = Start();
    LoadFirmware(w);
    std::filesystem::remove(Hex);
    RunUpdate(w);
    EXPECT_FALSE(w.Firmware().Loaded);
    EXPECT_FALSE(Ctl<QPushButton>(w, "btnUpdateControl")->isEnabled());
    EXPECT_TRUE(Ctl<QLineEdit>(w, "edtFirmwareFilename")->text().isEmpty());
}

TEST_F(WindowUpdate, BadHexKeyIsRefusedWithTheParsersMessage)
{
    auto& w = Start();
    LoadFirmware(w);
    Ctl<QCheckBox>(w, "ckbAdvancedMode")->setChecked(true);
    Ctl<QCheckBox>(w, "ckbFWKey")->setChecked(true);
    Ctl<QComboBox>(w, "cmbFWKeyParseMode")->setCurrentIndex(1);
    // G is no hexadecimal digit, so the key cannot be parsed in the mode chosen above.
    Ctl<QLineEdit>(w, "edtFWKey")->setText("$4G");
    RunUpdate(w);
    ASSERT_EQ(DialogsRec.Boxes.size(), 1u);
    // rfind with position 0 can match only at the very beginning, so a result of 0 means "starts
    // with". The parser's own words stand between this beginning and the ending checked next and
    // are left open here.
    EXPECT_EQ(DialogsRec.Boxes[0].Text.rfind("Fehlerhaftes Firmwarepasswort:\r\n", 0), 0u);
    EXPECT_TRUE(DialogsRec.Boxes[0].Text.ends_with("\r\n\r\nVerbindungsaufbau nicht möglich!"));
    EXPECT_EQ(DialogsRec.Boxes[0].Flags, mb::IconError);
}

TEST_F(WindowUpdate, AnsweringNoToTheStartQuestionChangesNothing)
{
    auto& w = Start();
    LoadFirmware(w);
    // Answers holds the scripted replies to the coming boxes. The start question is the only box
    // expected, so one No is enough.
    DialogsRec.Answers = {mb::IdNo};
    RunUpdate(w);
    ASSERT_EQ(DialogsRec.Boxes.size(), 1u);
    EXPECT_EQ(DialogsRec.Boxes[0].Caption, "Quarzel");
    EXPECT_EQ(DialogsRec.Boxes[0].Flags, 0x134);
    EXPECT_FALSE(w.IsUpdateRunning());
    EXPECT_TRUE(Ctl<QPlainTextEdit>(w, "memUpdateStatus")->toPlainText().isEmpty());
    // The label still shows its idle text, so the declined run left no result behind.
    EXPECT_EQ(Ctl<FitLabel>(w, "lblUpdateProgress")->text(), "Fortschritt");
}

#ifndef _WIN32
// quarzel-devsim on a pseudo-terminal, linked as COM<n> in a port folder of the test's own.
class WindowAgainstDevsim : public WindowUpdate
{
  protected:
    // The variable is set before StartDevice registers its link and before a window exists, so
    // both work with the test's folder.
    void SetUp() override
    {
        PortsDir = File("ports");
        setenv("QUARZEL_PORTS_DIR", PortsDir.c_str(), 1);
        // COM3 has no simulator behind it. It is listed so that the tests must really select the
        // other port, whose number has to agree with Com.
        Ports = {{"\\Device\\Serial0", "COM3"}, {"\\Device\\quarzel-devsim", "COM42"}};
    }
    // The environment belongs to the whole process; left set, the folder of this test would still
    // be in force for the tests after it.
    void TearDown() override { unsetenv("QUARZEL_PORTS_DIR"); }

    // The simulator has to run before the link is made, because only then is there a Port() for
    // COM42 to point to. The flash option is added to the arguments of every caller, so Flash()
    // knows where to read.
    void StartDevice(std::vector<std::string> args)
    {
        args.push_back("--flash-out");
        args.push_back(File("flash.bin"));
        Device = std::make_unique<DevsimProcess>(args);
        RegisterComPortLink(Com, Device->Port());
    }
    // Reads the file once without waiting, so it is meant for the time after the run has ended.
    std::string Flash() { return ReadFile(File("flash.bin")); }

    // The port's number, which the port list keeps as item data; tests select the port with
    // findData(Com) and need not know the text shown.
    int Com = 42;
    std::string PortsDir;
    std::unique_ptr<DevsimProcess> Device;
};
#else
// Under Wine, scripts/test-windows.sh starts the simulators behind Wine's COM ports and names the
// folder of their flash files in QUARZEL_WIN_DEVSIM_DIR:
//   COM11  quarzel-devsim --once --flash-out <dir>/flash_COM11.bin
//   COM12  quarzel-devsim --once --password Other
class WindowAgainstDevsim : public WindowUpdate
{
  protected:
    // The arguments are not passed on here, they only choose between the two simulators already
    // running: {} gives COM11, {"--password", "Other"} gives COM12. A test with other arguments
    // would also land on COM12 and meet a device that does not behave as asked.
    void StartDevice(const std::vector<std::string>& args)
    {
        const char* dir = std::getenv("QUARZEL_WIN_DEVSIM_DIR");
        // The skip leaves only this function. The calling test goes on, which is why it has to ask
        // IsSkipped() right after StartDevice.
        if (!dir)
            GTEST_SKIP() << "QUARZEL_WIN_DEVSIM_DIR not set (scripts/test-windows.sh starts the simulators)";
        m_dir = dir;
        Com = args.empty() ? 11 : 12;
        // Set before the window is started, since the number in Com is known only now and the list
        // must offer that port.
        Ports = {{"\\Device\\Serial0", "COM3"}, {"\\Device\\quarzel-devsim", "COM" + std::to_string(Com)}};
    }
    // The simulator writes its flash file once the device has started the firmware.
    std::string Flash()
    {
        std::string flash;
        // Polls every 50 ms until the 32 bytes of the test firmware are there, at most 10000 / 50
        // = 200 times, about ten seconds. On a timeout the short content is returned, and the
        // caller's size check reports it.
        for (int waited = 0; waited < 10000 && flash.size() < 32; waited += 50)
        {
            flash = ReadFile(m_dir + "\\flash_COM" + std::to_string(Com) + ".bin");
            if (flash.size() < 32)
                QThread::msleep(50);
        }
        return flash;
    }

    int Com = 0;

  private:
    std::string m_dir;
};
#endif

TEST_F(WindowAgainstDevsim, WholeUpdateThroughTheStartButton)
{
    // The device comes first: under Windows this call also fills Ports, which the window needs
    // when it starts.
    StartDevice({});
    if (IsSkipped())
        return;
    auto& w = Start();
    Ctl<QComboBox>(w, "cmbComPort")->setCurrentIndex(Ctl<QComboBox>(w, "cmbComPort")->findData(Com));
    LoadFirmware(w);
    // Start and load may have written to this list already. It is emptied so that its beginning,
    // checked after the run, is the beginning of the run.
    Ctl<QPlainTextEdit>(w, "memUpdateLog")->clear();
    // The tab keys act in the active window.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    // During the run: closing the window asks whether to cancel (No: the run goes on), and switching
    // the tab is refused.
    bool probed = false, closedDuringRun = true, tabChangedDuringRun = true, runningSeen = false;
    std::size_t boxesBeforeClose = 0;
    // RunUpdate returns only after the run, so whatever has to happen in between is done from this
    // timer, which fires from the event loop while the run goes on.
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(
        &probe, &QTimer::timeout,
        [&]
        {
            // Acts once, at the first tick that sees the run. The flag is set before anything else
            // because closing and clicking may handle events, and another tick could then enter
            // here again.
            if (!w.IsUpdateRunning() || probed)
                return;
            probed = true;
            runningSeen = true;
            EXPECT_FALSE(Ctl<QPushButton>(w, "btnUpdateControl")->isEnabled());
            EXPECT_FALSE(Ctl<QComboBox>(w, "cmbComPort")->isEnabled());
            EXPECT_EQ(w.StatusText(), "Firmware-Update wird ausgeführt, Benutzeroberfläche ist deaktiviert!");
            EXPECT_EQ(Ctl<QPushButton>(w, "btnUpdateControl")->text(), "Bitte warten...");
            // Scripted only now, so that the No goes to the cancel question and not to the start
            // question, which has already been answered by this time.
            DialogsRec.Answers = {mb::IdNo};
            // The next box gets this index, so the question can be found after the run among the
            // boxes that came before and after it.
            boxesBeforeClose = DialogsRec.Boxes.size();
            // close() returns false when the window ignores the close event, which is what the
            // answer No has to lead to.
            closedDuringRun = w.close();
            QTabBar* bar = Ctl<QTabWidget>(w, "PageControl")->tabBar();
            QTest::mouseClick(
                bar, Qt::LeftButton, {},
                bar->tabRect(Ctl<QTabWidget>(w, "PageControl")->indexOf(Ctl<QWidget>(w, "TabInfo")))
                    .center());
            // Nor do the tab keys switch, from whatever has the focus.
            QTest::keyClick(&w, Qt::Key_PageDown, Qt::ControlModifier);
            QTest::keyClick(&w, Qt::Key_Tab, Qt::ControlModifier);
            // Read once after the mouse click and both key presses; if they leave any other tab in
            // front, the flag stays true and the test fails.
            tabChangedDuringRun =
                Ctl<QTabWidget>(w, "PageControl")->currentWidget() != Ctl<QWidget>(w, "TabUpdate");
        });
    probe.start();

    RunUpdate(w);
    // Stopped while the variables captured by reference still live, and so that no tick falls into
    // the checks below.
    probe.stop();

    EXPECT_TRUE(runningSeen);
    EXPECT_FALSE(closedDuringRun);
    // Has to be an ASSERT, because the next lines index the vector at this position.
    ASSERT_GT(DialogsRec.Boxes.size(), boxesBeforeClose);
    EXPECT_EQ(DialogsRec.Boxes[boxesBeforeClose].Text.rfind("Update abbrechen?", 0), 0u);
    EXPECT_EQ(DialogsRec.Boxes[boxesBeforeClose].Caption, "Quarzel");
    EXPECT_EQ(DialogsRec.Boxes[boxesBeforeClose].Flags, 0x134);
    EXPECT_FALSE(tabChangedDuringRun);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.IsUpdateRunning());
    // After the run the same keys switch again.
    QTest::keyClick(&w, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(Ctl<QTabWidget>(w, "PageControl")->currentWidget(), Ctl<QWidget>(w, "TabInfo"));
    // Puts the update tab back in front, as the key press above has just shown that switching
    // works again.
    Ctl<QTabWidget>(w, "PageControl")->setCurrentWidget(Ctl<QWidget>(w, "TabUpdate"));

    const QString info = Ctl<QPlainTextEdit>(w, "memUpdateLog")->toPlainText();
    // 32 bytes is the size of the image in SmallHex(), the same number the flash check at the end
    // uses.
    EXPECT_TRUE(info.startsWith("Firmware-Update gestartet (32 Byte)")) << info.toStdString();
    EXPECT_TRUE(info.contains("Firmware-Update erfolgreich beendet!")) << info.toStdString();
    EXPECT_TRUE(info.contains("Gesamtdauer: 00:00:")) << info.toStdString();
    const QString status = Ctl<QPlainTextEdit>(w, "memUpdateStatus")->toPlainText();
    EXPECT_TRUE(status.startsWith("Upload gestartet (app.hex, 32 Byte)")) << status.toStdString();
    EXPECT_TRUE(status.contains("Gesamtdauer: ")) << status.toStdString();

    EXPECT_EQ(Ctl<FitLabel>(w, "lblUpdateProgress")->text(),
              QString::fromUtf8("☺ Firmware-Update \"app.hex\" erfolgreich! ☺"));
    // The colour goes with the outcome: this one marks success, while the failing runs below
    // expect QColor(0xA6, 0xCA, 0xF0).
    EXPECT_EQ(w.ResultColor(), QColor(0xC0, 0xDC, 0xC0));
    EXPECT_FALSE(DialogsRec.Boxes.empty());
    EXPECT_EQ(DialogsRec.Boxes.back().Caption, "Quarzel - Nachricht");
    EXPECT_EQ(DialogsRec.Boxes.back().Text.rfind("Firmware-Update erfolgreich beendet!\r\nGesamtdauer: ", 0),
              0u);

    // The log lies beside the firmware and its name is appended to the full file name, so app.hex
    // gives app.hex_UpdateLog.txt. It must hold the status list exactly as the window returns it.
    EXPECT_EQ(ReadFile(Hex + "_UpdateLog.txt"), w.StatusListText());
    // The bars return to 0 after success too; a full bar would otherwise stay behind for the next
    // run.
    for (QProgressBar* bar :
         {Ctl<QProgressBar>(w, "pgbProgramConnect"), Ctl<QProgressBar>(w, "pgbProgramWrite"),
          Ctl<QProgressBar>(w, "pgbProgramVerify"), Ctl<QProgressBar>(w, "pgbUpdateProgress")})
        EXPECT_EQ(bar->value(), 0) << bar->objectName().toStdString();
    // isHidden asks for this widget's own state. isVisible would also turn false if merely a
    // parent were hidden, and so would prove less.
    EXPECT_TRUE(Ctl<QProgressBar>(w, "pgbUpdateProgress")->isHidden());
    // The controls a run locks have to be open again. The list type is written out because the
    // elements are pointers to different classes, from which no common type would be deduced.
    for (QWidget* c : std::initializer_list<QWidget*>{
             Ctl<QPushButton>(w, "btnSelectFirmwareFilename"), Ctl<QPushButton>(w, "btnUpdateControl"),
             Ctl<QComboBox>(w, "cmbComPort"), Ctl<QLineEdit>(w, "edtBootloaderPassword"),
             Ctl<QLineEdit>(w, "edtFirmwareFilename"), Ctl<QCheckBox>(w, "ckbAdvancedMode")})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_EQ(Ctl<QPushButton>(w, "btnUpdateControl")->text(), "&Update starten!");
    EXPECT_EQ(w.StatusText(), "Bereit, Firmware-Datei geladen (app.hex)");
    EXPECT_FALSE(w.StaysOnTop());

    const std::string flash = Flash();
    // Checked with ASSERT so that the loop below never reads beyond the end of a short file.
    ASSERT_GE(flash.size(), 32u);
    // The test firmware holds at each address the address itself, byte 0 being 0 and byte 31 being
    // 31, so a shifted or swapped block shows up at once.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(static_cast<unsigned char>(flash[i]), i);
}

// The simulator expects another password than the one the window sends, so the run has to end
// while connecting. Window, both lists and the start button must then be in the state of an ended
// run, with the failure text and colour.
TEST_F(WindowAgainstDevsim, WrongPasswordFailsWithTheFailureCaption)
{
    StartDevice({"--password", "Other"});
    if (IsSkipped())
        return;
    auto& w = Start();
    Ctl<QComboBox>(w, "cmbComPort")->setCurrentIndex(Ctl<QComboBox>(w, "cmbComPort")->findData(Com));
    LoadFirmware(w);
    Ctl<QCheckBox>(w, "ckbAdvancedMode")->setChecked(true);
    // The connection cannot succeed here, so the number of tries decides how long the test takes.
    Ctl<QLineEdit>(w, "edtConnectTries")->setText("3");
    Ctl<QCheckBox>(w, "ckbHideMessages")->setChecked(true);
    RunUpdate(w);
    EXPECT_EQ(Ctl<FitLabel>(w, "lblUpdateProgress")->text(),
              QString::fromUtf8("☹ Firmware-Update fehlgeschlagen! ☹"));
    EXPECT_EQ(w.ResultColor(), QColor(0xA6, 0xCA, 0xF0));
    // endsWith, not contains: the failure has to be the last line, with nothing written after it.
    // The same holds for the information list below.
    EXPECT_TRUE(Ctl<QPlainTextEdit>(w, "memUpdateStatus")
                    ->toPlainText()
                    .endsWith("Fehler aufgetreten, Update abgebrochen!"));
    EXPECT_TRUE(Ctl<QPlainTextEdit>(w, "memUpdateLog")
                    ->toPlainText()
                    .endsWith("Fehler beim Firmware-Update, Ausführung abgebrochen"));
    EXPECT_TRUE(Ctl<QPushButton>(w, "btnUpdateControl")->isEnabled());
    EXPECT_FALSE(w.IsUpdateRunning());
}

#ifndef _WIN32
// The simulators under Wine serve one run each; the signal path itself is the same code.
TEST_F(WindowAgainstDevsim, SignalDuringTheRunEndsItInOrder)
{
    // One simulator serves both runs of this test, the interrupted one and the one after it.
    StartDevice({});
    auto& w = Start();
    Ctl<QComboBox>(w, "cmbComPort")->setCurrentIndex(Ctl<QComboBox>(w, "cmbComPort")->findData(Com));
    LoadFirmware(w);
    Ctl<QCheckBox>(w, "ckbAdvancedMode")->setChecked(true);
    Ctl<QCheckBox>(w, "ckbHideMessages")->setChecked(true);
    QTimer signal;
    signal.setInterval(20);
    QObject::connect(&signal, &QTimer::timeout,
                     [&]
                     {
                         // Requested only while a run is on, so that the interruption meets the
                         // run and not the time before it. The timer repeats, so several requests
                         // can arrive during one run; they must still give a single orderly end.
                         if (w.IsUpdateRunning())
                             RunInterruption::Request(SIGTERM);
                     });
    signal.start();
    RunUpdate(w);
    signal.stop();
    // The request is state of the whole process and not of the window. Without clearing it, the
    // second run below would find itself interrupted.
    RunInterruption::Clear();

    // It came before anything was written.
    const QString line =
        QString::fromUtf8("Update durch SIGTERM unterbrochen: Die Firmware des Geräts ist unverändert.");
    EXPECT_TRUE(Ctl<QPlainTextEdit>(w, "memUpdateStatus")->toPlainText().endsWith(line))
        << Ctl<QPlainTextEdit>(w, "memUpdateStatus")->toPlainText().toStdString();
    EXPECT_TRUE(Ctl<QPlainTextEdit>(w, "memUpdateLog")->toPlainText().endsWith(line));
    // An interrupted run writes its log as well, and the interruption line has to be in it, since
    // the file is compared with the complete status list.
    EXPECT_EQ(ReadFile(Hex + "_UpdateLog.txt"), w.StatusListText());
    EXPECT_EQ(Ctl<FitLabel>(w, "lblUpdateProgress")->text(),
              QString::fromUtf8("☹ Firmware-Update fehlgeschlagen! ☹"));
    EXPECT_TRUE(DialogsRec.Boxes.empty()) << "an interruption is no error to confirm";
    EXPECT_TRUE(Ctl<QPushButton>(w, "btnUpdateControl")->isEnabled());
    EXPECT_FALSE(w.IsUpdateRunning());
    // The port is free again: the next run opens it and succeeds.
    RunUpdate(w);
    EXPECT_TRUE(Ctl<QPlainTextEdit>(w, "memUpdateLog")
                    ->toPlainText()
                    .contains("Firmware-Update erfolgreich beendet!"));
}

// Esc or closing during a run asks "Update abbrechen?"; while the device is being programmed the
// question says what is then left on it. Yes ends the run as a signal would, No lets it go on.
struct CancelCase
{
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* Name;
    std::vector<std::string> DevsimArgs;
    const char* During; // the status line after which the user acts
    bool Close;         // closing the window, else Esc
    // The scripted reply: IdYes ends the run, IdNo must let it finish with success.
    int Answer;
    // The complete text of the expected question, which depends on whether the device is already
    // being programmed.
    const char* Question;
};

// The fixture already has a base of its own, so the parameter comes in through WithParamInterface,
// which adds GetParam() without being a second test base.
class WindowCancel : public WindowAgainstDevsim, public ::testing::WithParamInterface<CancelCase>
{
};

TEST_P(WindowCancel, AsksAndEndsTheRunInOrder)
{
    const CancelCase& c = GetParam();
    StartDevice(c.DevsimArgs);
    auto& w = Start();
    Ctl<QComboBox>(w, "cmbComPort")->setCurrentIndex(Ctl<QComboBox>(w, "cmbComPort")->findData(Com));
    LoadFirmware(w);
    auto* status = Ctl<QPlainTextEdit>(w, "memUpdateStatus");
    // The button is clicked directly instead of through RunUpdate, because the test has to go on
    // while the run is still under way. No answer is scripted yet, so a start question gets the
    // recorder's own reply.
    Ctl<QPushButton>(w, "btnUpdateControl")->click();
    // Waits for the status line that marks the moment to act and handles events meanwhile. After
    // 30 seconds it gives up and prints the list.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return status->toPlainText().contains(QString::fromUtf8(c.During)); }, 30000))
        << status->toPlainText().toStdString();
    // Guards against a run that got past the awaited line and ended before the test could act.
    ASSERT_TRUE(w.IsUpdateRunning());
    const std::size_t before = DialogsRec.Boxes.size();
    // Set after the start question has been dealt with, so that this answer is there for the
    // cancel question.
    DialogsRec.Answers = {c.Answer};
    bool closed = false;
    if (c.Close)
        closed = w.close();
    else
        QTest::keyClick(&w, Qt::Key_Escape);
    // Exactly one more box. A close answered with Yes returns only after the run has ended, so in
    // that case this also shows that a cancelled run opens no further box.
    ASSERT_EQ(DialogsRec.Boxes.size(), before + 1);
    EXPECT_EQ(DialogsRec.Boxes[before].Text, c.Question);
    EXPECT_EQ(DialogsRec.Boxes[before].Caption, "Quarzel");
    EXPECT_EQ(DialogsRec.Boxes[before].Flags, 0x134);
    ASSERT_TRUE(WaitForRunEnd(w));

    const QString log = Ctl<QPlainTextEdit>(w, "memUpdateLog")->toPlainText();
    // After No the window must have stayed and the run must reach its normal end with the whole
    // image in the flash. The remaining checks are about a cancelled run, hence the early return.
    if (c.Answer == mb::IdNo)
    {
        EXPECT_FALSE(closed);
        EXPECT_TRUE(log.contains("Firmware-Update erfolgreich beendet!")) << log.toStdString();
        // Only the first 32 bytes are compared; what the simulator keeps behind the image does not
        // matter here.
        EXPECT_EQ(Flash().substr(0, 32), ImageBytesOfSmallHex());
        return;
    }
    // Closing waits for the orderly end, then the window goes.
    EXPECT_EQ(closed, c.Close);
    EXPECT_EQ(w.isVisible(), !c.Close);
    // While connecting nothing was written yet.
    const QString line =
        QString::fromUtf8(std::string(c.During) == "Verbindungsaufbau..."
                              ? "Update durch Benutzer unterbrochen: Die Firmware des Geräts ist unverändert."
                              : "Update durch Benutzer unterbrochen: Das Gerät enthält möglicherweise eine "
                                "unvollständige Firmware!");
    // The expected line follows from During: EscWhileConnecting waited for "Verbindungsaufbau..."
    // and expects an unchanged firmware, the cases that waited for "Programmiere" expect the
    // warning of an incomplete one. It has to be the last line in both lists.
    EXPECT_TRUE(status->toPlainText().endsWith(line)) << status->toPlainText().toStdString();
    EXPECT_TRUE(log.endsWith(line)) << log.toStdString();
    EXPECT_EQ(ReadFile(Hex + "_UpdateLog.txt"), w.StatusListText());
    EXPECT_EQ(Ctl<FitLabel>(w, "lblUpdateProgress")->text(),
              QString::fromUtf8("☹ Firmware-Update fehlgeschlagen! ☹"));
    EXPECT_TRUE(Ctl<QPushButton>(w, "btnUpdateControl")->isEnabled());
    // The port is free again.
    PosixSerialPort again;
    // Opened by the simulator's own port name, not through the COM link, so the check concerns the
    // device itself.
    EXPECT_NO_THROW(again.OpenPort(Device->Port()));
    EXPECT_TRUE(again.IsOpen());
}

// The longer question begins with this one. The test therefore compares whole texts; a comparison
// of the beginning would accept the warning while connecting.
const char* const CancelQuestion = "Update abbrechen?";
const char* const CancelWhileProgramming =
    "Update abbrechen?\r\n\r\nDas Gerät enthält danach eine unvollständige Firmware!";

// The device options give the test time to act. 600000 ms keep the device off for ten minutes, so
// connecting cannot succeed by itself. An 8-byte buffer splits 32 bytes into 4 blocks, at 500 ms
// each about two seconds of programming. With 1500 ms the device comes up late but soon enough for
// the run to succeed after a No.
INSTANTIATE_TEST_SUITE_P(Devsim, WindowCancel,
                         ::testing::Values(
                             // The device is off: without a cancel the run would try for a minute.
                             CancelCase{"EscWhileConnecting",
                                        {"--power-on-after", "600000"},
                                        "Verbindungsaufbau...",
                                        false,
                                        mb::IdYes,
                                        CancelQuestion},
                             // Four blocks of 8 bytes, each written for half a second.
                             CancelCase{"EscWhileProgramming",
                                        {"--buffer-size", "8", "--page-write-ms", "500"},
                                        "Programmiere",
                                        false,
                                        mb::IdYes,
                                        CancelWhileProgramming},
                             CancelCase{"CloseWhileProgramming",
                                        {"--buffer-size", "8", "--page-write-ms", "500"},
                                        "Programmiere",
                                        true,
                                        mb::IdYes,
                                        CancelWhileProgramming},
                             CancelCase{"NoLetsTheRunFinish",
                                        {"--buffer-size", "8", "--page-write-ms", "500"},
                                        "Programmiere",
                                        false,
                                        mb::IdNo,
                                        CancelWhileProgramming},
                             CancelCase{"CloseAnsweredNo",
                                        {"--power-on-after", "1500"},
                                        "Verbindungsaufbau...",
                                        true,
                                        mb::IdNo,
                                        CancelQuestion}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return info.param.Name; });

// A signal while one of the run's boxes waits for its answer (real boxes, each with its own event
// loop) closes the box: the run ends in order, the port is released, the log is written, and the
// window ends with 128 + the signal's number. A question closed so counts as an interruption; a
// failure the box reported stays the run's result.
struct SignalAtBoxCase
{
    const char* Name;
    std::vector<std::string> DevsimArgs;
    // The guiding boxes come only with false: the interrupted run above, with messages hidden,
    // sees no box at all. A case that waits for such a box needs false here.
    bool HideMessages;
    const char* Box;        // the beginning of the box's text the signal comes at
    const char* LastStatus; // the status list's last line afterwards
};

// Uses QtDialogs in place of the recorder, because the point is a box that really waits. Nothing
// is scripted here; a timer in the test finds the open box and answers it.
class WindowSignalAtBox : public WindowAgainstDevsim, public ::testing::WithParamInterface<SignalAtBoxCase>
{
  protected:
    // The window goes before the boxes it shows.
    void TearDown() override
    {
        // Window is a member of a base fixture and would otherwise outlive Boxes, which the
        // window's environment points to.
        Window.reset();
        WindowAgainstDevsim::TearDown();
    }
    QtDialogs Boxes;
};

TEST_P(WindowSignalAtBox, ClosesTheBoxAndEndsTheRunAndTheWindow)
{
    const SignalAtBoxCase& c = GetParam();
    StartDevice(c.DevsimArgs);
    // The window is built here and not by Start(), so that the dialogs can be exchanged while the
    // rest of the environment stays as in the other tests.
    MainWindow::Environment env = Env();
    env.dialogs = &Boxes;
    Window = std::make_unique<MainWindow>(std::move(env));
    MainWindow& w = *Window;
    w.show();
    QCoreApplication::processEvents();
    Ctl<QComboBox>(w, "cmbComPort")->setCurrentIndex(Ctl<QComboBox>(w, "cmbComPort")->findData(Com));
    LoadFirmware(w);
    Ctl<QCheckBox>(w, "ckbAdvancedMode")->setChecked(true);
    Ctl<QCheckBox>(w, "ckbHideMessages")->setChecked(c.HideMessages);

    // Empty until the watch reports an end, which keeps "not ended yet" apart from an exit code of
    // 0.
    std::optional<int> exitCode;
    // The watch gets a callback that only notes the code, so the test process goes on. It is
    // declared after exitCode and so is destroyed before the variable its callback writes to.
    SignalWatch watch(w, [&exitCode](int code) { exitCode = code; });
    // Answers the boxes before the one of the case (yes to a question), signals at that one, and
    // then leaves every box to the watch; a box that outlives the signal by half a minute is
    // closed here, so that the test ends.
    std::string signalledAt;
    // Collects the texts of the boxes met on the way, for the message when the expected one never
    // appears.
    std::string seen;
    int ticksSinceSignal = 0;
    bool boxOutlivedSignal = false;
    QTimer probe;
    probe.setInterval(50);
    // Ticks also arrive while a box is open, since the box runs an event loop of its own. That is
    // how the test can answer a box whose caller is still waiting.
    QObject::connect(&probe, &QTimer::timeout,
                     [&]
                     {
                         // Null when no modal widget is open or when it is no message box; both
                         // cases are handled below.
                         auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                         if (!signalledAt.empty())
                         {
                             // Counts only ticks that find a box after the signal: at 50 ms a
                             // tick, more than 600 of them make about 30 seconds. The flag is set
                             // before closing, so the test still fails although it can end.
                             if (box && ++ticksSinceSignal > 600)
                             {
                                 boxOutlivedSignal = true;
                                 box->done(QMessageBox::No);
                             }
                             return;
                         }
                         if (!box || !box->isVisible())
                             return;
                         const std::string text = box->text().toStdString();
                         seen += text + "\n---\n";
                         // Only the beginning has to fit, since the texts go on with details such
                         // as an address. signalledAt is set before the request, so from the next
                         // tick on no box is clicked any more.
                         if (text.rfind(c.Box, 0) == 0)
                         {
                             signalledAt = text;
                             RunInterruption::Request(SIGTERM);
                             return;
                         }
                         // A question has a Yes button, which lets the run go on towards the box
                         // of the case. A plain notice has none and is closed with its default
                         // button.
                         QAbstractButton* yes = box->button(QMessageBox::Yes);
                         (yes ? yes : box->defaultButton())->click();
                     });
    probe.start();
    Ctl<QPushButton>(w, "btnUpdateControl")->click();
    // Waits for the exit code and not for the end of the run, because the window's end is the last
    // thing to come. The three minutes are only an upper limit.
    const bool ended = QTest::qWaitFor([&] { return exitCode.has_value(); }, 180000);
    probe.stop();
    // Cleared before the first ASSERT can leave the test, so the request does not reach the tests
    // that follow.
    RunInterruption::Clear();

    // Comes first, because without the expected box no signal was sent and the other checks would
    // only fail as a consequence.
    ASSERT_FALSE(signalledAt.empty())
        << "no box began with: " << c.Box << "\nboxes:\n"
        << seen << "status:\n"
        << Ctl<QPlainTextEdit>(w, "memUpdateStatus")->toPlainText().toStdString();
    EXPECT_FALSE(boxOutlivedSignal) << "the box stayed open after the signal";
    ASSERT_TRUE(ended);
    // SIGTERM is 15 on Linux, so the window reports 143, the code a shell shows for a process
    // ended by that signal.
    EXPECT_EQ(*exitCode, 128 + SIGTERM);
    EXPECT_FALSE(w.IsUpdateRunning());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(
        Ctl<QPlainTextEdit>(w, "memUpdateStatus")->toPlainText().endsWith(QString::fromUtf8(c.LastStatus)))
        << Ctl<QPlainTextEdit>(w, "memUpdateStatus")->toPlainText().toStdString();
    EXPECT_EQ(ReadFile(Hex + "_UpdateLog.txt"), w.StatusListText());
    PosixSerialPort again;
    EXPECT_NO_THROW(again.OpenPort(Device->Port()));
    EXPECT_TRUE(again.IsOpen());
}

const char* const Unchanged = "Update durch SIGTERM unterbrochen: Die Firmware des Geräts ist unverändert.";

// The refusal is set to block 2 with 8-byte blocks, so the run fails while programming and keeps
// its ordinary failure line as the last status. The other two boxes come before anything is
// written, which is why they expect the unchanged firmware.
INSTANTIATE_TEST_SUITE_P(
    Devsim, WindowSignalAtBox,
    ::testing::Values(
        // The box of a failed transfer comes also with the messages hidden.
        SignalAtBoxCase{"TransferErrorBox",
                        {"--buffer-size", "8", "--fault", "refuse", "--fault-block", "2"},
                        true,
                        "Programmieren: (Adresse 0x",
                        "Fehler aufgetreten, Update abgebrochen!"},
        SignalAtBoxCase{"SwitchOffBox", {}, false, "Gerät jetzt ausschalten", Unchanged},
        SignalAtBoxCase{"UnknownChipQuestion",
                        {"--signature", "1E9999"},
                        false,
                        "Es wurde ein unbekannter Mikrocontroller gefunden",
                        Unchanged}),
    [](const ::testing::TestParamInfo<SignalAtBoxCase>& info) { return info.param.Name; });

// The window stays the user's while the run waits for the device: it moves, and a click on another
// tab is handled (and refused) at once; the run goes on untouched.
TEST_F(WindowAgainstDevsim, WindowRespondsWhileASlowRunConnects)
{
    // The 2.5 seconds must cover the move, the click and the checks after them; a quicker device
    // would let the run end before the window was tried.
    StartDevice({"--power-on-after", "2500"});
    auto& w = Start();
    Ctl<QComboBox>(w, "cmbComPort")->setCurrentIndex(Ctl<QComboBox>(w, "cmbComPort")->findData(Com));
    LoadFirmware(w);
    auto* status = Ctl<QPlainTextEdit>(w, "memUpdateStatus");
    auto* tabs = Ctl<QTabWidget>(w, "PageControl");
    Ctl<QPushButton>(w, "btnUpdateControl")->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return status->toPlainText().contains("Verbindungsaufbau..."); }, 30000));

    const QPoint from = w.pos();
    w.move(from + QPoint(40, 30));
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                      tabs->tabBar()->tabRect(tabs->indexOf(Ctl<QWidget>(w, "TabInfo"))).center());
    // Checked without waiting for further events, so position and tab must already be right while
    // the run is still connecting.
    EXPECT_EQ(w.pos(), from + QPoint(40, 30));
    EXPECT_EQ(tabs->currentWidget(), Ctl<QWidget>(w, "TabUpdate"));
    EXPECT_TRUE(w.IsUpdateRunning()) << "the device answers only after 2.5 s";
    ASSERT_TRUE(WaitForRunEnd(w));

    const QString text = status->toPlainText();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Verbunden: 2-Draht-Modus"))) << text.toStdString();
    EXPECT_TRUE(text.contains("Gesamtdauer: ")) << text.toStdString();
    EXPECT_EQ(Ctl<FitLabel>(w, "lblUpdateProgress")->text(),
              QString::fromUtf8("☺ Firmware-Update \"app.hex\" erfolgreich! ☺"));
    EXPECT_EQ(Flash().substr(0, 32), ImageBytesOfSmallHex());
}

// The package's minimal window: the user sees the power-on notice on the progress label while the
// run waits for the device, and the failure box names the likely cause, as the hidden information
// list would.
TEST_F(WindowAgainstDevsim, MinimalWindowGuidesToTheEndAndNamesTheCause)
{
    StartDevice({"--password", "Other"});
    // This test selects no port, so the simulator's has to be the only one offered. The assignment
    // replaces the two entries from SetUp and must come before Start().
    Ports = {{"\\Device\\quarzel-devsim", "COM" + std::to_string(Com)}};
    WriteAll(File("app.hex"), SmallHex());
    // Written before Start(), since the window takes package mode, firmware and number of tries
    // from its settings when it starts. Nothing is loaded through the edit field here, and the
    // ASSERT below makes sure that it worked.
    WriteAll(Ini(), "[Quarzel]\nFirmwareFilename=app.hex\n[Advanced]\nEnabled=1\nConnectTries=3\n"
                    "[PaketMode]\nEnabled=1\nMiniGUI=1\n");
    auto& w = Start();
    ASSERT_TRUE(w.Firmware().Loaded);
    auto* label = Ctl<FitLabel>(w, "lblUpdateProgress");
    std::vector<std::string> labelAtBox;
    // Notes the label's text at the moment a box is shown, because after the run the label shows
    // only the result. Entry i belongs to Boxes[i].
    DialogsRec.OnBox = [&] { labelAtBox.push_back(label->text().toStdString()); };
    RunUpdate(w);

    // Start question, "switch off" guidance, the failure, nothing after it.
    ASSERT_EQ(DialogsRec.Boxes.size(), 3u);
    EXPECT_NE(DialogsRec.Boxes[1].Text.find("ausschalten"), std::string::npos);
    // The third entry is the label while the failure box was up: it still asked for the device to
    // be switched on, so the notice was visible during the wait.
    EXPECT_EQ(labelAtBox[2], "Gerät wieder einschalten!");
    const std::string failure = DialogsRec.Boxes[2].Text;
    const auto hint = failure.find("\r\n\r\nHinweis: Vom Gerät kam keine Antwort.");
    // Has to stop the test here: npos + 4 would wrap around to 3, and the comparison below would
    // take a wrong part of the text.
    ASSERT_NE(hint, std::string::npos) << failure;
    EXPECT_EQ(DialogsRec.Boxes[2].Flags, mb::IconError);
    // The same hint as the information list holds, after the message.
    const QString log = Ctl<QPlainTextEdit>(w, "memUpdateLog")->toPlainText();
    // hint is the position of the blank line before the note. Adding 4 skips its \r\n\r\n, so only
    // the note itself is looked for.
    EXPECT_TRUE(log.contains(QString::fromStdString(failure.substr(hint + 4))));

    EXPECT_EQ(label->text(), QString::fromUtf8("☹ Firmware-Update fehlgeschlagen! ☹"));
    EXPECT_EQ(w.ResultColor(), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_FALSE(label->font().bold());
    EXPECT_TRUE(label->isVisible());
}
#endif

} // namespace
} // namespace quarzel::test
