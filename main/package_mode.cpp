/*
 * Reshapes the already built window to a package's rules by looking up its controls and then
 * hiding, locking, moving or resizing them. The rules are checked one after another rather than as
 * alternatives, so several can touch the same control, and the mini layout comes last because its
 * fixed sizes have to win. Each control that gets hidden and disabled is also recorded in the
 * locks. The no-password layout works relative to the current geometry, so applying it twice would
 * shrink the window twice.
 */
#include "main/package_mode.h"

#include "main/control_factory.h"
#include "main/fit_label.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

namespace quarzel
{
namespace
{

// Type and object name must both match, otherwise findChild gives null.
template <typename T> T* Find(QWidget& window, const char* name)
{
    return window.findChild<T*>(name);
}

void MoveBy(QWidget* w, int dy)
{
    w->move(w->x(), w->y() + dy);
}

void Shrink(QWidget* w, int dh)
{
    w->resize(w->width(), w->height() - dh);
}

// Each call in Apply is paired with a flag in m_locks; a new call needs one too, or the busy state
// could not know to leave the control off.
void HideAndDisable(QWidget* w)
{
    w->setEnabled(false);
    w->hide();
}

} // namespace

void PackageMode::Apply(QWidget& window, const PackageRules& package)
{
    auto* gpbConnection = Find<QGroupBox>(window, "gpbConnection");
    auto* gpbUpdate = Find<QGroupBox>(window, "gpbUpdate");
    auto* gpbInfo = Find<QGroupBox>(window, "gpbInfo");
    auto* gpbStatus = Find<QGroupBox>(window, "gpbStatus");
    auto* gpbAbout = Find<QGroupBox>(window, "gpbAbout");
    auto* edtBootloaderPassword = Find<QLineEdit>(window, "edtBootloaderPassword");
    auto* lblBootloaderPassword = Find<QLabel>(window, "lblBootloaderPassword");
    auto* edtFirmwareFilename = Find<QLineEdit>(window, "edtFirmwareFilename");
    auto* lblFirmwareFilename = Find<QLabel>(window, "lblFirmwareFilename");
    auto* btnSelectFirmwareFilename = Find<QPushButton>(window, "btnSelectFirmwareFilename");
    auto* btnUpdateControl = Find<QPushButton>(window, "btnUpdateControl");
    auto* ckbAdvancedMode = Find<QCheckBox>(window, "ckbAdvancedMode");
    auto* memUpdateLog = Find<QWidget>(window, "memUpdateLog");
    auto* PageControl = Find<QTabWidget>(window, "PageControl");
    auto* pnlProgressInfo = Find<QFrame>(window, "pnlProgressInfo");
    auto* pgbUpdateProgress = Find<QProgressBar>(window, "pgbUpdateProgress");
    auto* lblUpdateProgress = Find<FitLabel>(window, "lblUpdateProgress");
    auto* StatusBar = Find<QStatusBar>(window, "StatusBar");

    // Done for every package, whatever its rules.
    Find<QGroupBox>(window, "gpbSettingsFile")->hide();
    if (package.LockPassword)
        edtBootloaderPassword->setReadOnly(true);
    // Masks only the display; text() still returns the real password.
    if (package.HidePassword)
        edtBootloaderPassword->setEchoMode(QLineEdit::Password);
    if (package.LockFilename)
    {
        edtFirmwareFilename->resize(305, edtFirmwareFilename->height());
        lblFirmwareFilename->resize(305, lblFirmwareFilename->height());
        HideAndDisable(btnSelectFirmwareFilename);
        m_locks.SelectButton = true;
    }
    if (package.HideAdvanced)
    {
        HideAndDisable(ckbAdvancedMode);
        m_locks.AdvancedMode = true;
        edtBootloaderPassword->resize(305, edtBootloaderPassword->height());
        lblBootloaderPassword->resize(305, lblBootloaderPassword->height());
    }
    // The window is resized first because the status bar's place is computed from the new height:
    // in a window 280 high, a bar 20 high goes to y 260.
    const auto fitWindowHeight = [&](int width, int height)
    {
        window.setFixedSize(width, height);
        StatusBar->setGeometry(0, window.height() - StatusBar->height(), window.width(), StatusBar->height());
    };
    if (package.NoPasswordRow)
    {
        // No password row: everything below it moves up and the window is 50 pixels lower.
        Shrink(gpbConnection, 45);
        FitGroupClient(gpbConnection);
        HideAndDisable(edtBootloaderPassword);
        lblBootloaderPassword->hide();
        m_locks.PasswordEdit = true;
        MoveBy(gpbUpdate, -50);
        // The info box, the log and the pages lose height instead of moving, so their top edges
        // stay put while the bottom edges come up by 50.
        Shrink(gpbInfo, 50);
        FitGroupClient(gpbInfo);
        Shrink(memUpdateLog, 50);
        Shrink(PageControl, 50);
        MoveBy(gpbStatus, -50);
        MoveBy(pnlProgressInfo, -50);
        fitWindowHeight(window.width(), window.height() - 50);
    }
    if (package.MiniGUI)
    {
        HideAndDisable(edtFirmwareFilename);
        lblFirmwareFilename->hide();
        HideAndDisable(edtBootloaderPassword);
        lblBootloaderPassword->hide();
        m_locks.FilenameEdit = true;
        m_locks.PasswordEdit = true;
        // The positions and heights that the no-password layout shifts are set to absolute values
        // here or belong to hidden parts, so the visible result is the same whether or not it ran
        // before.
        PageControl->resize(345, 210);
        gpbAbout->resize(325, gpbAbout->height());
        FitGroupClient(gpbAbout);
        gpbConnection->resize(gpbConnection->width(), 75);
        FitGroupClient(gpbConnection);
        gpbInfo->hide();
        gpbStatus->hide();
        gpbUpdate->setGeometry(gpbUpdate->x(), 85, gpbUpdate->width(), 90);
        FitGroupClient(gpbUpdate);
        btnUpdateControl->move(btnUpdateControl->x(), 12);
        pnlProgressInfo->setGeometry(pnlProgressInfo->x(), 220, 345, 32);
        // Taken from the panel's new size, so the panel must be resized first: 345 by 32 gives 341
        // by 28.
        pgbUpdateProgress->resize(pnlProgressInfo->width() - 4, pnlProgressInfo->height() - 4);
        lblUpdateProgress->resize(pnlProgressInfo->width() - 4, pnlProgressInfo->height() - 4);
        // Font size 26 (points) at the screen's 96 dots per inch.
        lblUpdateProgress->SetMaxPixelSize(35);
        fitWindowHeight(355, 280);
    }
}

} // namespace quarzel
