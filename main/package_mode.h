#pragma once

#include "application/package_rules.h"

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

// A package's rules applied to the window at start: locks, hidden parts and the smaller layouts.
// It remembers the controls it switched off, so the busy state leaves them off.
class PackageMode
{
  public:
    // Applies the rules to the window's controls (found by name).
    void Apply(QWidget& window, const PackageRules& package);

    const PackageLocks& Locks() const { return m_locks; }

  private:
    PackageLocks m_locks;
};

} // namespace quarzel
