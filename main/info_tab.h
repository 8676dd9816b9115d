#pragma once

#include <QWidget>

#include <array>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quarzel
{

// The "Sonstiges" tab: the about box and the preparation of a package configuration. The four
// switches that "Minimale GUI" (and ckbPakLockPass, that "Passwort ausblenden") force on remember the
// user's own choice here, to give it back when the forcing switch goes off.
class InfoTab : public QWidget
{
    Q_OBJECT

  public:
    explicit InfoTab(QWidget* parent = nullptr);

    void SetVersionTexts(const std::string& versionLine, const std::string& comVersion,
                         const std::string& bootloaderVersion);
    void SetCopyright(const std::string& line);

    void ckbEnablePaketModeChange();
    // The package is for the one USB device at the selected port (its serial number is stored too).
    bool PackageForThisDevice() const;
    void SetPackageForThisDevice(bool checked);

  signals:
    void CopyrightClicked();
    void ClearSettingsClicked();
    void SavePackageSettingsClicked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ckbPakMiniGUIChange();
    void ckbPakHidePassChange();

    QLineEdit* edtVersionInfo = nullptr;
    QLabel* lblComVersion = nullptr;
    QLabel* lblBootloaderVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    QCheckBox* ckbEnablePaketMode = nullptr;
    QCheckBox* ckbPakMiniGUI = nullptr;
    QCheckBox* ckbPakOnTop = nullptr;
    QCheckBox* ckbPakHideAdv = nullptr;
    QCheckBox* ckbPakLockFile = nullptr;
    QCheckBox* ckbPakLockPass = nullptr;
    QCheckBox* ckbPakHidePass = nullptr;
    QCheckBox* ckbPakUsbSerial = nullptr;
    QPushButton* btnSavePaketSettings = nullptr;

    // Remembered states of ckbPakHideAdv, ckbPakLockFile, ckbPakLockPass, ckbPakHidePass.
    std::array<bool, 4> m_remembered{};
    static constexpr std::size_t LockPassIndex = 2;
};

} // namespace quarzel
