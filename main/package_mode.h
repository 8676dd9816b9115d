#pragma once

#include "update/settings_file.h"

class QWidget;

namespace quarzel
{

// Controls a package configuration switched off for good; a run leaves them off.
struct PackageLocks
{
    bool SelectButton = false; // btnSelectFirmwareFilename
    bool FilenameEdit = false; // edtFirmwareFilename
    bool PasswordEdit = false; // edtBootloaderPassword
    bool AdvancedMode = false; // ckbAdvancedMode
};

// A package configuration applied to the window at start: locks, hidden parts and the smaller
// layouts. It remembers what it set, so the rest of the window asks it instead of the widgets.
class PackageMode
{
  public:
    // Applies the switches of a package configuration to the window's controls (found by name).
    void Apply(QWidget& window, const SettingsFile& package);

    bool Active() const { return m_active; }
    bool HideAdvanced() const { return m_hideAdvanced; }
    bool StayOnTop() const { return m_stayOnTop; }
    // The firmware file must be there (MiniGUI or LockFilename).
    bool FirmwareRequired() const { return m_firmwareRequired; }
    const PackageLocks& Locks() const { return m_locks; }

  private:
    bool m_active = false;
    bool m_hideAdvanced = false;
    bool m_stayOnTop = false;
    bool m_firmwareRequired = false;
    PackageLocks m_locks;
};

} // namespace quarzel
