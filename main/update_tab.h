#pragma once

#include "main/progress_bar_adapter.h"
#include "tools/port_identity.h"
#include "tools/port_lists.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace quarzel
{

class FileNameEdit;
struct PackageLocks;

// The "Update" tab: port, password, advanced mode switch, firmware file, start button, the
// information and status lists, the blinking notice and the three step bars. It announces what the
// user does by signals and leaves the meaning to the window.
class UpdateTab : public QWidget
{
    Q_OBJECT

  public:
    explicit UpdateTab(QWidget* parent = nullptr);
    ~UpdateTab() override;

    void FillPorts(const EntryList& ports);
    // Replaces the entries after a device came or went. The chosen port stays chosen while it is
    // listed; while it is gone nothing is chosen, and it is chosen again when it returns.
    void RefillPorts(const EntryList& ports);
    // The hint of each entry whose port a USB device provides names that device.
    void SetPortToolTips(const std::vector<PortRecord>& ports);
    // Drop-down part of the port list wide enough for long descriptions, at most maxWidth.
    void WidenPortDropDown(int maxWidth);
    // Numbers of the listed ports, in list order.
    std::vector<std::int32_t> PortNumbers() const;
    // The selected port's number; none when nothing is selected.
    std::optional<std::int32_t> SelectedPort() const;
    void SelectPort(std::int32_t number);
    bool AdvancedModeChecked() const;
    // The hint of the port list shows the selected entry in full.
    void cmbComPortChange();

    std::string FirmwareFilename() const;
    void SetFirmwareFilename(const std::string& name);

    void SetStartEnabled(bool enabled);
    // Busy: the six controls a run locks are off; back from busy they are on unless a package
    // locked them.
    void SetBusy(bool busy, const PackageLocks& locks);

    void AppendLog(const std::string& text);
    void AppendStatus(const std::string& text);
    void ClearStatus();
    void ClearLists();
    // The status list as the update log file receives it: its lines separated by CR LF.
    std::string StatusListText() const;
    void ShowFlashNotice(bool visible, const std::string& text, unsigned intervalMs);
    void tmrFlashNoticeTimer();
    // The information group is shown (the minimal window hides it, and with it the notice and the
    // information list).
    bool InformationShown() const;

    ProgressBarAdapter& ConnectProgress() { return *m_connectProgress; }
    ProgressBarAdapter& WriteProgress() { return *m_writeProgress; }
    ProgressBarAdapter& VerifyProgress() { return *m_verifyProgress; }

  signals:
    void FirmwareFilenameChanged();
    void SelectFirmwareClicked();
    void StartClicked();
    void AdvancedModeToggled();
    // A tick of the blinking notice: shown tells whether the notice is now visible.
    void NoticeBlinked(bool shown);

  private:
    QGroupBox* gpbConnection = nullptr;
    QComboBox* cmbComPort = nullptr;
    std::optional<int> m_wantedPort;
    QLineEdit* edtBootloaderPassword = nullptr;
    QCheckBox* ckbAdvancedMode = nullptr;
    QGroupBox* gpbUpdate = nullptr;
    FileNameEdit* edtFirmwareFilename = nullptr;
    QPushButton* btnSelectFirmwareFilename = nullptr;
    QPushButton* btnUpdateControl = nullptr;
    QGroupBox* gpbInfo = nullptr;
    QLabel* lblFlashNotice = nullptr;
    QPlainTextEdit* memUpdateLog = nullptr;
    QPlainTextEdit* memUpdateStatus = nullptr;
    QTimer* tmrFlashNotice = nullptr;
    std::unique_ptr<ProgressBarAdapter> m_connectProgress;
    std::unique_ptr<ProgressBarAdapter> m_writeProgress;
    std::unique_ptr<ProgressBarAdapter> m_verifyProgress;
};

} // namespace quarzel
