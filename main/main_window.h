#pragma once

#include "application/file_system.h"
#include "application/updater_application.h"
#include "i18n/format.h"
#include "main/app_shell.h"
#include "main/dialogs.h"
#include "main/file_open_dialog.h"
#include "main/package_mode.h"
#include "main/progress_bar_adapter.h"
#include "platform/clock.h"
#include "platform/port_catalogue.h"
#include "platform/serial_port.h"
#include "tools/memory_buffer.h"
#include "tools/port_identity.h"
#include "update/update_decisions.h"
#include "update/update_observer.h"
#include "update/update_options.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QMimeData;
class QLabel;
class QProgressBar;
class QStatusBar;
class QTabWidget;

namespace quarzel
{

class AdvancedTab;
class FitLabel;
class InfoTab;
class MemoryViewController;
class NoticeAnnouncer;
class OptionControls;
class PortWatcher;
class UpdateTab;
class UpdateWorker;

// The program's one window: it owns the three tabs, the option table's binding to the controls and
// the update worker; it runs start-up and shutdown, asks the questions about the settings file and
// shows what the application object, which owns the file and the package rules, makes of it. An
// update job runs on the worker's thread; its events and questions reach the window, on the
// window's thread, through the UpdateObserver and UpdateDecisions it implements. The window owns
// the busy state and the cancel.
class MainWindow : public QWidget, public UpdateObserver, public UpdateDecisions
{
  public:
    // Everything outside the widgets, so tests can replace it. Null members get the real thing.
    struct Environment
    {
        Dialogs* dialogs = nullptr;
        FileOpenDialog* fileDialog = nullptr;
        AppShell* shell = nullptr;
        // Gives the machine's ports (ListPorts).
        std::function<std::vector<PortRecord>()> ports;
        // Folders whose changes mean an adapter came or went; unset: the system's own.
        std::optional<std::vector<std::string>> portFolders;
        // Creates the serial port object of one run.
        std::function<std::unique_ptr<SerialPort>()> createPort;
        Clock* clock = nullptr;
        // The files the settings and the firmware come from.
        FileSystem* files = nullptr;
        // Full path of the executable (its folder holds Quarzel.ini); empty: the running program's.
        std::string executablePath;
        // The command-line arguments after the program name.
        std::vector<std::string> arguments;
    };

    // Whether a firmware load tells the user about a success (an error is always reported).
    enum class LoadReport
    {
        Quiet,  // the reload before a run
        Report, // the user or the settings named the file
    };

    MainWindow();
    explicit MainWindow(Environment environment, QWidget* parent = nullptr);
    ~MainWindow() override;

    // UpdateObserver and UpdateDecisions: the job's events and questions, on the window's thread.
    void PhaseStarted(UpdatePhase phase) override;
    void StatusLine(const std::string& text) override { AddStatus(text); }
    void Information(const std::string& text, InfoKind kind) override;
    void Notice(UpdateNotice notice) override;
    void Progress(UpdatePhase phase, std::int32_t done, std::int32_t total) override;
    void OverallProgress(int step, int steps) override;
    void Note(UpdateNote note, std::int64_t durationMs) override;
    void Failed(const UpdateFailure& failure) override;
    void Finished(const UpdateResult& result) override;
    bool Ask(UpdateQuestion question, const std::string& text) override;

    // Appends text (may hold CR LF: several lines) to the information list when addToLog, then,
    // when showDialog, shows a modal box captioned "Quarzel - Nachricht" with dialogFlags (mb::).
    void LogMessage(const std::string& text, bool showDialog, bool addToLog, int dialogFlags);
    void AddStatus(const std::string& text);
    // The blinking notice; visible false switches it off.
    void ShowFlashNotice(bool visible, const std::string& text, unsigned intervalMs);

    void LogMessageFmt(MessageId fmt, std::initializer_list<FormatArg> args, bool showDialog, bool addToLog,
                       int dialogFlags);
    void AddStatusFmt(MessageId fmt, std::initializer_list<FormatArg> args);
    void tmrFlashNoticeTimer();

    // Handlers the tests drive directly.
    void FormClose();
    void lblCopyrightClick();
    void btnSavePaketSettingsClick();
    // After a package save: offers to write the end user's zip (program folder, Quarzel.ini,
    // firmware); where the program runs from no Windows folder it names the command instead.
    void OfferEndUserPackage(const SettingsFile& package, const std::string& firmware);

    // The busy state of a run: controls, tab, cursor, status bar, bar, stay on top.
    void EnterBusy(bool showMessages);
    void LeaveBusy(bool showMessages);

    // What the start handler reads of the controls.
    UpdateOptions ReadUpdateOptions() const;

    // State, read by tests and the update control. A run counts from its start until its worker
    // thread has ended.
    bool IsUpdateRunning() const;
    bool IsSettingsLoaded() const { return m_app->SettingsLoaded(); }
    bool IsPackageModeActive() const { return m_app->Package().Active; }
    bool IsHideAdvanced() const { return m_app->Package().HideAdvanced; }
    const std::string& GetSettingsFilename() const { return m_app->SettingsFilename(); }
    const MemoryBuffer& Firmware() const { return *m_firmware; }
    std::string StatusText() const;
    // The status list as the update log file receives it: its lines separated by CR LF.
    std::string StatusListText() const;
    bool StaysOnTop() const;
    // Text of lblUpdateProgress is drawn with this background; transparent when invalid.
    QColor ResultColor() const;

  protected:
    void showEvent(QShowEvent* event) override;
    // During a run it asks whether to cancel; yes ends the run in order and then closes.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The start button.
    void StartUpdate();
    // lblUpdateProgress caption and background (0xRRGGBB; nullopt: transparent).
    void SetProgressCaption(const std::string& caption, std::optional<std::uint32_t> background);
    // Esc or closing during a run: "Update abbrechen?". True when the user wants the run ended and
    // it still goes on.
    bool ConfirmCancel();
    void CreateControls();
    void ConnectHandlers();
    // Ctrl+Tab, Ctrl+PageDown (step 1) and Ctrl+Shift+Tab, Ctrl+PageUp (step -1): the next tab shown
    // in the tab row, round; nothing during a run.
    void SwitchTab(int step);
    void FormShow();
    // Ends the program from start-up or after saving a package: no settings are written.
    void Terminate();
    void EndAtStart(const std::string& text);
    void FillLists(const std::vector<PortRecord>& ports);
    // The port list anew after a device came or went; kept as it is when the registry fails.
    void RefreshPorts();
    void ShowVersionTexts();
    // A package that names its USB device selects the first port of that device among the ports
    // not in listedBefore (at start: all of them).
    void SelectPackageDevice(const std::vector<std::int32_t>& listedBefore);
    // The USB device at the selected port, if a USB device provides it.
    std::optional<UsbIdentity> SelectedUsbDevice() const;

    // Reads the settings file into the controls; on success it counts as loaded. A failure is shown.
    void LoadSettings();
    // The options of the controls as the settings file holds them.
    SettingsFile SettingsOfControls() const;
    // Writes the ordinary settings file; a failure is shown.
    void SaveSettings();
    void ApplyStartPage(int page);
    int StartPageOfCurrentTab() const;
    void btnClearSettingsClick();

    void LoadFirmware(LoadReport report);
    void btnSelectFirmwareFilenameClick();
    // Sets the firmware file as the file dialog does.
    void ChooseFirmwareFile(const std::string& fileName);
    // The one ".hex" or ".ini" file a drop brings, if the window takes it now; else empty.
    std::string DroppedFile(const QMimeData* data) const;
    void DropSettingsFile(const std::string& fileName);
    void ckbAdvancedModeChange();
    void SetStatusText(const std::string& text);
    // The minimal window hides the notice's own place: the progress label shows it meanwhile and
    // gets its caption, colours and font back when the notice ends.
    void ShowNoticeOnProgressLabel(const std::string& text);
    void EndNoticeOnProgressLabel();
    void SetStayOnTop(bool onTop);
    bool TabAdvancedAvailable() const;

    Environment m_env;
    std::unique_ptr<Dialogs> m_ownDialogs;
    std::unique_ptr<FileOpenDialog> m_ownFileDialog;
    std::unique_ptr<AppShell> m_ownShell;
    std::unique_ptr<FileSystem> m_ownFiles;
    std::unique_ptr<UpdaterApplication> m_app;
    bool m_shown = false;
    bool m_terminating = false;

    std::unique_ptr<MemoryBuffer> m_firmware;
    PackageMode m_package;
    std::vector<PortRecord> m_portIdentities;

    QTabWidget* PageControl = nullptr;
    UpdateTab* m_updateTab = nullptr;
    PortWatcher* m_portWatcher = nullptr;
    AdvancedTab* m_advancedTab = nullptr;
    InfoTab* m_infoTab = nullptr;
    QFrame* pnlProgressInfo = nullptr;
    QProgressBar* pgbUpdateProgress = nullptr;
    FitLabel* lblUpdateProgress = nullptr;
    NoticeAnnouncer* m_noticeAnnouncer = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel = nullptr;

    std::unique_ptr<ProgressBarAdapter> m_updateProgress;
    std::unique_ptr<OptionControls> m_options;
    std::unique_ptr<MemoryViewController> m_memoryView;
    std::unique_ptr<UpdateWorker> m_updateWorker;
    // The run in progress: its phase and whether it shows messages.
    UpdatePhase m_phase = UpdatePhase::Ending;
    bool m_busyShowMessages = false;
    // The information list was out of sight when the run was started: a failure's hint goes into
    // its box.
    bool m_hintInBox = false;
    bool m_closingAfterRun = false;
    QString m_savedStatusText;
    struct ProgressLabelLook
    {
        QString Text;
        QPalette Palette;
        QFont Font;
        bool AutoFill = false;
    };
    std::optional<ProgressLabelLook> m_progressLabelBeforeNotice;
};

} // namespace quarzel
