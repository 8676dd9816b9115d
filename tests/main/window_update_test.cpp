// The start button: refusals, and whole updates against quarzel-devsim registered as a COM port.
#include "window_fixture.h"

#include "integration/devsim_process.h"
#include "main/fit_label.h"
#include "platform/com_port_names.h"
#include "platform/run_interruption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace quarzel::test
{
namespace
{

class WindowUpdate : public WindowFixture
{
  protected:
    void LoadFirmware(TMainWindow& w)
    {
        Hex = File("app.hex");
        WriteAll(Hex, SmallHex());
        w.edtFirmwareFilename->setText(QString::fromStdString(Hex));
        ASSERT_TRUE(w.Firmware().Loaded);
        DialogsRec.Boxes.clear();
    }
    std::string Hex;
};

struct RefusalCase
{
    const char* what;
    std::function<void(TMainWindow&)> arrange;
    const char* text;
    int flags;
};

TEST_F(WindowUpdate, RefusalsShowTheirBoxAndLeaveTheWindowIdle)
{
    const std::vector<RefusalCase> cases = {
        {"no port", [](TMainWindow& w) { w.cmbComPort->setCurrentIndex(-1); },
         "Kein COM-Port ausgewählt.\r\n\r\nNichts zu tun!", mb::IconInformation},
        {"no baud rate in advanced mode",
         [](TMainWindow& w)
         {
             w.ckbAdvancedMode->setChecked(true);
             w.cmbBaudRate->setCurrentIndex(-1);
         },
         "Keine Baudrate ausgewählt.\r\n\r\nNichts zu tun!", mb::IconInformation},
        {"no password", [](TMainWindow& w) { w.edtBootloaderPassword->clear(); },
         "Kein Passwort: Verbindungsaufbau nicht möglich!\r\nMindestens ein Zeichen ist notwendig",
         mb::IconError},
        {"no step",
         [](TMainWindow& w)
         {
             w.ckbAdvancedMode->setChecked(true);
             w.ckbProgramWrite->setChecked(false);
             w.ckbProgramVerify->setChecked(false);
         },
         "Mindestens einen Schritt (Programmieren/Überprüfen) auswählen.\r\n\r\nNichts zu tun!",
         mb::IconInformation},
        {"file deleted before the reload", [this](TMainWindow&) { std::filesystem::remove(Hex); },
         "Keine oder ungültige Firmware-Datei geladen.\r\n\r\nNichts zu tun!", mb::IconInformation},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DialogsRec = RecordingDialogs();
        auto& w = Start();
        LoadFirmware(w);
        c.arrange(w);
        w.btnUpdateControl->click();
        ASSERT_FALSE(DialogsRec.Boxes.empty());
        EXPECT_EQ(DialogsRec.Boxes.back().Text, c.text);
        EXPECT_EQ(DialogsRec.Boxes.back().Flags, c.flags);
        EXPECT_EQ(DialogsRec.Boxes.back().Caption, "Quarzel - Nachricht");
        EXPECT_FALSE(w.IsUpdateRunning());
        EXPECT_TRUE(w.memUpdateStatus->toPlainText().isEmpty());
        EXPECT_TRUE(w.cmbComPort->isEnabled());
        Window.reset();
    }
}

TEST_F(WindowUpdate, ReloadOfADeletedFileDisablesTheStartButton)
{
    auto& w = Start();
    LoadFirmware(w);
    std::filesystem::remove(Hex);
    w.btnUpdateControl->click();
    EXPECT_FALSE(w.Firmware().Loaded);
    EXPECT_FALSE(w.btnUpdateControl->isEnabled());
    EXPECT_TRUE(w.edtFirmwareFilename->text().isEmpty());
}

TEST_F(WindowUpdate, BadHexKeyIsRefusedWithTheParsersMessage)
{
    auto& w = Start();
    LoadFirmware(w);
    w.ckbAdvancedMode->setChecked(true);
    w.ckbFWKey->setChecked(true);
    w.cmbFWKeyParseMode->setCurrentIndex(1);
    w.edtFWKey->setText("$4G");
    w.btnUpdateControl->click();
    ASSERT_EQ(DialogsRec.Boxes.size(), 1u);
    EXPECT_EQ(DialogsRec.Boxes[0].Text.rfind("Fehlerhaftes Firmwarepasswort:\r\n", 0), 0u);
    EXPECT_TRUE(DialogsRec.Boxes[0].Text.ends_with("\r\n\r\nVerbindungsaufbau nicht möglich!"));
    EXPECT_EQ(DialogsRec.Boxes[0].Flags, mb::IconError);
}

TEST_F(WindowUpdate, AnsweringNoToTheStartQuestionChangesNothing)
{
    auto& w = Start();
    LoadFirmware(w);
    DialogsRec.Answers = {mb::IdNo};
    w.btnUpdateControl->click();
    ASSERT_EQ(DialogsRec.Boxes.size(), 1u);
    EXPECT_EQ(DialogsRec.Boxes[0].Caption, "Quarzel");
    EXPECT_EQ(DialogsRec.Boxes[0].Flags, 0x134);
    EXPECT_FALSE(w.IsUpdateRunning());
    EXPECT_TRUE(w.memUpdateStatus->toPlainText().isEmpty());
    EXPECT_EQ(w.lblUpdateProgress->text(), "Fortschritt");
}

// quarzel-devsim on a pseudo-terminal, linked as COM<n> in a port folder of the test's own.
class WindowAgainstDevsim : public WindowUpdate
{
  protected:
    void SetUp() override
    {
        PortsDir = File("ports");
        setenv("QUARZEL_PORTS_DIR", PortsDir.c_str(), 1);
        Ports = {{"\\Device\\Serial0", "COM3"}, {"\\Device\\quarzel-devsim", "COM42"}};
    }
    void TearDown() override { unsetenv("QUARZEL_PORTS_DIR"); }

    void StartDevice(std::vector<std::string> args)
    {
        args.push_back("--flash-out");
        args.push_back(File("flash.bin"));
        Device = std::make_unique<DevsimProcess>(args);
        RegisterComPortLink(42, Device->Port());
    }

    std::string PortsDir;
    std::unique_ptr<DevsimProcess> Device;
};

TEST_F(WindowAgainstDevsim, WholeUpdateThroughTheStartButton)
{
    StartDevice({});
    auto& w = Start();
    w.cmbComPort->setCurrentIndex(w.cmbComPort->findData(42));
    LoadFirmware(w);
    w.memUpdateLog->clear();

    // During the run: closing the window and switching the tab are refused.
    bool probed = false, closedDuringRun = true, tabChangedDuringRun = true, runningSeen = false;
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout,
                     [&]
                     {
                         if (!w.IsUpdateRunning() || probed)
                             return;
                         probed = true;
                         runningSeen = true;
                         EXPECT_FALSE(w.btnUpdateControl->isEnabled());
                         EXPECT_FALSE(w.cmbComPort->isEnabled());
                         EXPECT_EQ(w.StatusText(),
                                   "Firmware-Update wird ausgeführt, Benutzeroberfläche ist deaktiviert!");
                         EXPECT_EQ(w.btnUpdateControl->text(), "Bitte warten...");
                         closedDuringRun = w.close();
                         QTabBar* bar = w.PageControl->tabBar();
                         QTest::mouseClick(bar, Qt::LeftButton, {},
                                           bar->tabRect(w.PageControl->indexOf(w.TabInfo)).center());
                         tabChangedDuringRun = w.PageControl->currentWidget() != w.TabUpdate;
                     });
    probe.start();

    w.btnUpdateControl->click();
    probe.stop();

    EXPECT_TRUE(runningSeen);
    EXPECT_FALSE(closedDuringRun);
    EXPECT_FALSE(tabChangedDuringRun);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.IsUpdateRunning());

    const QString info = w.memUpdateLog->toPlainText();
    EXPECT_TRUE(info.startsWith("Firmware-Update gestartet (32 Byte)")) << info.toStdString();
    EXPECT_TRUE(info.contains("Firmware-Update erfolgreich beendet!")) << info.toStdString();
    EXPECT_TRUE(info.contains("Gesamtdauer: 00:00:")) << info.toStdString();
    const QString status = w.memUpdateStatus->toPlainText();
    EXPECT_TRUE(status.startsWith("Upload gestartet (app.hex, 32 Byte)")) << status.toStdString();
    EXPECT_TRUE(status.contains("Gesamtdauer: ")) << status.toStdString();

    EXPECT_EQ(w.lblUpdateProgress->text(), QString::fromUtf8("☺ Firmware-Update \"app.hex\" erfolgreich! ☺"));
    EXPECT_EQ(w.ResultColor(), QColor(0xC0, 0xDC, 0xC0));
    EXPECT_FALSE(DialogsRec.Boxes.empty());
    EXPECT_EQ(DialogsRec.Boxes.back().Caption, "Quarzel - Nachricht");
    EXPECT_EQ(DialogsRec.Boxes.back().Text.rfind("Firmware-Update erfolgreich beendet!\r\nGesamtdauer: ", 0),
              0u);

    EXPECT_EQ(ReadAll(Hex + "_UpdateLog.txt"), w.StatusListText());
    for (QProgressBar* bar :
         {w.pgbProgramConnect, w.pgbProgramWrite, w.pgbProgramVerify, w.pgbUpdateProgress})
        EXPECT_EQ(bar->value(), 0) << bar->objectName().toStdString();
    EXPECT_TRUE(w.pgbUpdateProgress->isHidden());
    for (QWidget* c :
         std::initializer_list<QWidget*>{w.btnSelectFirmwareFilename, w.btnUpdateControl, w.cmbComPort,
                                         w.edtBootloaderPassword, w.edtFirmwareFilename, w.ckbAdvancedMode})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_EQ(w.btnUpdateControl->text(), "Update starten!");
    EXPECT_EQ(w.StatusText(), "Bereit, Firmware-Datei geladen (app.hex)");
    EXPECT_FALSE(w.StaysOnTop());

    const std::string flash = ReadAll(File("flash.bin"));
    ASSERT_GE(flash.size(), 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(static_cast<unsigned char>(flash[i]), i);
}

TEST_F(WindowAgainstDevsim, WrongPasswordFailsWithTheFailureCaption)
{
    StartDevice({"--password", "Other"});
    auto& w = Start();
    w.cmbComPort->setCurrentIndex(w.cmbComPort->findData(42));
    LoadFirmware(w);
    w.ckbAdvancedMode->setChecked(true);
    w.edtConnectTries->setText("3");
    w.ckbHideMessages->setChecked(true);
    w.btnUpdateControl->click();
    EXPECT_EQ(w.lblUpdateProgress->text(), QString::fromUtf8("☹ Firmware-Update fehlgeschlagen! ☹"));
    EXPECT_EQ(w.ResultColor(), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_TRUE(w.memUpdateStatus->toPlainText().endsWith("Fehler aufgetreten, Update abgebrochen!"));
    EXPECT_TRUE(
        w.memUpdateLog->toPlainText().endsWith("Fehler beim Firmware-Update, Ausführung abgebrochen"));
    EXPECT_TRUE(w.btnUpdateControl->isEnabled());
    EXPECT_FALSE(w.IsUpdateRunning());
}

TEST_F(WindowAgainstDevsim, SignalDuringTheRunEndsItInOrder)
{
    StartDevice({});
    auto& w = Start();
    w.cmbComPort->setCurrentIndex(w.cmbComPort->findData(42));
    LoadFirmware(w);
    w.ckbAdvancedMode->setChecked(true);
    w.ckbHideMessages->setChecked(true);
    QTimer signal;
    signal.setInterval(20);
    QObject::connect(&signal, &QTimer::timeout,
                     [&]
                     {
                         if (w.IsUpdateRunning())
                             RunInterruption::Request(SIGTERM);
                     });
    signal.start();
    w.btnUpdateControl->click();
    signal.stop();
    RunInterruption::Clear();

    const QString line = QString::fromUtf8(
        "Update durch SIGTERM unterbrochen: Das Gerät enthält möglicherweise eine unvollständige Firmware!");
    EXPECT_TRUE(w.memUpdateStatus->toPlainText().endsWith(line))
        << w.memUpdateStatus->toPlainText().toStdString();
    EXPECT_TRUE(w.memUpdateLog->toPlainText().endsWith(line));
    EXPECT_EQ(ReadAll(Hex + "_UpdateLog.txt"), w.StatusListText());
    EXPECT_EQ(w.lblUpdateProgress->text(), QString::fromUtf8("☹ Firmware-Update fehlgeschlagen! ☹"));
    EXPECT_TRUE(DialogsRec.Boxes.empty()) << "an interruption is no error to confirm";
    EXPECT_TRUE(w.btnUpdateControl->isEnabled());
    EXPECT_FALSE(w.IsUpdateRunning());
    // The port is free again: the next run opens it and succeeds.
    w.btnUpdateControl->click();
    EXPECT_TRUE(w.memUpdateLog->toPlainText().contains("Firmware-Update erfolgreich beendet!"));
}

} // namespace
} // namespace quarzel::test
