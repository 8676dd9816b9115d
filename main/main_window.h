#pragma once

#include "i18n/format.h"
#include "main/app_shell.h"
#include "main/dialogs.h"
#include "main/file_open_dialog.h"
#include "main/progress_bar_adapter.h"
#include "platform/clock.h"
#include "platform/registry_reader.h"
#include "platform/serial_port.h"
#include "tools/memory_buffer.h"
#include "update/update_control_host.h"
#include "update/update_control_input.h"
#include "update/update_settings.h"
#include "update/update_ui.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimer;

namespace quarzel
{

class FitLabel;
class MemoryViewController;
class UpdateControl;
struct SettingsFile;

// The program's one window: the controls, their handlers, the settings file, package mode and the
// start button. The update sequence talks to the user through the UpdateUi it implements.
class TMainWindow : public QWidget, public UpdateUi, public UpdateControlHost
{
  public:
    // Everything outside the widgets, so tests can replace it. Null members get the real thing.
    struct Environment
    {
        Dialogs* dialogs = nullptr;
        FileOpenDialog* fileDialog = nullptr;
        AppShell* shell = nullptr;
        // Gives the registry the port list is read from.
        std::function<std::unique_ptr<RegistryReader>()> registry;
        // Creates the serial port object of one run.
        std::function<std::unique_ptr<SerialPort>()> createPort;
        Clock* clock = nullptr;
        // Full path of the executable (its folder holds Quarzel.ini); empty: the running program's.
        std::string executablePath;
        // The command-line arguments after the program name.
        std::vector<std::string> arguments;
    };

    TMainWindow();
    explicit TMainWindow(Environment environment, QWidget* parent = nullptr);
    ~TMainWindow() override;

    // UpdateUi
    void LogMessage(const std::string& text, bool showDialog, bool addToLog, int dialogFlags) override;
    void AddStatus(const std::string& text) override;
    void ShowFlashNotice(bool visible, const std::string& text, unsigned intervalMs) override;
    int MessageBox(const std::string& text, const std::string& caption, int flags) override;
    void DelayWithMessages(int ms) override;
    void ProcessMessages() override;
    Progress& UpdateProgress() override { return *m_updateProgress; }
    Progress& ConnectProgress() override { return *m_connectProgress; }
    Progress& WriteProgress() override { return *m_writeProgress; }
    Progress& VerifyProgress() override { return *m_verifyProgress; }

    void LogMessageFmt(MessageId fmt, std::initializer_list<FormatArg> args, bool showDialog, bool addToLog,
                       int dialogFlags);
    void AddStatusFmt(MessageId fmt, std::initializer_list<FormatArg> args);

    // Handlers, named after control and event.
    void FormShow();
    bool FormCloseQuery() const;
    void FormClose();
    bool PageControlChanging() const;
    void lblCopyrightClick();
    void btnUpdateControlClick();
    void edtFirmwareFilenameChange(QObject* sender);
    void btnSelectFirmwareFilenameClick();
    void cmbComPortChange();
    void ckbAdvancedModeChange();
    void ckbFWKeyChange();
    void edtConnectTriesChange();
    void btnClearSettingsClick();
    void ckbEnablePaketModeChange();
    void ckbPakMiniGUIChange();
    void ckbPakHidePassChange();
    void btnSavePaketSettingsClick();
    void tmrFlashNoticeTimer();
    void TabAdvancedShow();
    void ckbShowMemoryChange();

    void LoadSettings(const std::string& fileName);
    void SaveSettings(const std::string& fileName, bool paketConfig);

    // UpdateControlHost
    void ReloadFirmware() override;
    void EnterBusy(bool showMessages) override;
    void LeaveBusy(bool showMessages) override;
    void SetProgressCaption(const std::string& caption, std::optional<std::uint32_t> background) override;

    // What the start handler reads of the controls.
    UpdateControlInput ReadUpdateInput() const;

    // State, read by tests and the update control.
    bool IsUpdateRunning() const { return UpdateRunning; }
    bool IsSettingsLoaded() const { return SettingsLoaded; }
    bool IsPaketModeActive() const { return PaketModeActive; }
    bool IsHideAdvanced() const { return HideAdvanced; }
    const std::string& GetSettingsFilename() const { return SettingsFilename; }
    const TMemoryBuffer& Firmware() const { return *FirmwareBuffer; }
    std::string StatusText() const;
    // The status list as the update log file receives it: its lines separated by CR LF.
    std::string StatusListText() const;
    bool StaysOnTop() const;
    // Text of lblUpdateProgress is drawn with this background; transparent when invalid.
    QColor ResultColor() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void ConnectHandlers();
    void FormCreate();
    void SetStatusText(const std::string& text);
    void SetStayOnTop(bool onTop);
    void SetTabAdvancedVisible(bool visible);
    bool TabAdvancedAvailable() const;
    void ApplyPaketConfiguration(const SettingsFile& ini);
    std::string PaketFirmwarePath(const std::string& name) const;
    void WidenPortDropDown();
    std::string ExecutableFolder() const;

    static void SetRemembered(QCheckBox* box, bool checked);
    static bool Remembered(QCheckBox* box);

    Environment m_env;
    std::unique_ptr<Dialogs> m_ownDialogs;
    std::unique_ptr<FileOpenDialog> m_ownFileDialog;
    std::unique_ptr<AppShell> m_ownShell;
    bool m_shown = false;
    bool m_terminating = false;
    bool m_loadingHex = false;

  public:
    // Private fields of the window, named as the documents name them.
    std::unique_ptr<TMemoryBuffer> FirmwareBuffer;
    bool UpdateRunning = false;
    std::string SettingsFilename;
    bool SettingsLoaded = false;
    bool PaketModeActive = false;
    bool HideAdvanced = false;

    // Controls (object names equal the member names).
    QTabWidget* PageControl = nullptr;
    QWidget* TabUpdate = nullptr;
    QWidget* TabAdvanced = nullptr;
    QWidget* TabInfo = nullptr;
    QFrame* pnlProgressInfo = nullptr;
    QProgressBar* pgbUpdateProgress = nullptr;
    FitLabel* lblUpdateProgress = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel = nullptr;
    QTimer* tmrFlashNotice = nullptr;

    QGroupBox* gpbConnection = nullptr;
    QLabel* lblComPort = nullptr;
    QComboBox* cmbComPort = nullptr;
    QLineEdit* edtBootloaderPassword = nullptr;
    QLabel* lblBootloaderPassword = nullptr;
    QCheckBox* ckbAdvancedMode = nullptr;
    QGroupBox* gpbUpdate = nullptr;
    QLineEdit* edtFirmwareFilename = nullptr;
    QLabel* lblFirmwareFilename = nullptr;
    QPushButton* btnSelectFirmwareFilename = nullptr;
    QPushButton* btnUpdateControl = nullptr;
    QGroupBox* gpbInfo = nullptr;
    QLabel* lblFlashNotice = nullptr;
    QPlainTextEdit* memUpdateLog = nullptr;
    QGroupBox* gpbStatus = nullptr;
    QLabel* lblProgramConnect = nullptr;
    QProgressBar* pgbProgramConnect = nullptr;
    QLabel* lblProgramWrite = nullptr;
    QProgressBar* pgbProgramWrite = nullptr;
    QLabel* lblProgramVerify = nullptr;
    QProgressBar* pgbProgramVerify = nullptr;
    QPlainTextEdit* memUpdateStatus = nullptr;

    QGroupBox* gpbAdvancedConnection = nullptr;
    QLabel* lblBaudRate = nullptr;
    QComboBox* cmbBaudRate = nullptr;
    QLineEdit* edtConnectTries = nullptr;
    QLabel* lblConnectTries = nullptr;
    QCheckBox* ckbDetectOneWire = nullptr;
    QCheckBox* ckbInvertedCom = nullptr;
    QCheckBox* ckbToggleDTR = nullptr;
    QCheckBox* ckbFWKey = nullptr;
    QRadioButton* rdbFWKeyOnce = nullptr;
    QRadioButton* rdbFWKeyTenth = nullptr;
    QComboBox* cmbFWKeyParseMode = nullptr;
    QLineEdit* edtFWKey = nullptr;
    QGroupBox* gpbAdvancedUpdate = nullptr;
    QCheckBox* ckbReloadFile = nullptr;
    QCheckBox* ckbProgramWrite = nullptr;
    QCheckBox* ckbProgramVerify = nullptr;
    QCheckBox* ckbProgramStart = nullptr;
    QCheckBox* ckbHideMessages = nullptr;
    QCheckBox* ckbSaveLog = nullptr;
    QCheckBox* ckbShowMemory = nullptr;
    QGroupBox* gpbMemoryView = nullptr;
    QTableView* stgMemoryView = nullptr;

    QGroupBox* gpbAbout = nullptr;
    QLineEdit* edtVersionInfo = nullptr;
    QLabel* lblComVersion = nullptr;
    QLabel* lblInfo_2 = nullptr;
    QLabel* lblBootloaderVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    QGroupBox* gpbSettingsFile = nullptr;
    QCheckBox* ckbEnablePaketMode = nullptr;
    QCheckBox* ckbPakMiniGUI = nullptr;
    QCheckBox* ckbPakOnTop = nullptr;
    QCheckBox* ckbPakHideAdv = nullptr;
    QCheckBox* ckbPakLockFile = nullptr;
    QCheckBox* ckbPakLockPass = nullptr;
    QCheckBox* ckbPakHidePass = nullptr;
    QPushButton* btnClearSettings = nullptr;
    QPushButton* btnSavePaketSettings = nullptr;

  private:
    std::unique_ptr<ProgressBarAdapter> m_updateProgress;
    std::unique_ptr<ProgressBarAdapter> m_connectProgress;
    std::unique_ptr<ProgressBarAdapter> m_writeProgress;
    std::unique_ptr<ProgressBarAdapter> m_verifyProgress;
    std::unique_ptr<MemoryViewController> m_memoryView;
    std::unique_ptr<UpdateControl> m_updateControl;
    Qt::CursorShape m_savedCursor = Qt::ArrowCursor;
    bool m_cursorOverridden = false;
    QString m_savedStatusText;
    bool m_paketOnTop = false;
};

} // namespace quarzel
