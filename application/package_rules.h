#pragma once

#include "update/settings_file.h"

namespace quarzel
{

// What a package configuration ("[PaketMode] Enabled=1") makes of the program: which parts of the
// window it locks or hides and what must be there for it to run. MiniGUI implies the locks and the
// hidden advanced mode.
struct PackageRules
{
    bool Active = false;
    bool MiniGUI = false;
    // The advanced mode switch and its tab are hidden; the file's advanced options still apply.
    bool HideAdvanced = false;
    // The window stays on top of all others.
    bool StayOnTop = false;
    // The firmware file cannot be changed, and the package does not run without it.
    bool LockFilename = false;
    bool LockPassword = false;
    // The password shows as "*".
    bool HidePassword = false;
    // Locked, hidden password and hidden advanced mode without MiniGUI: the password row goes.
    bool NoPasswordRow = false;

    bool FirmwareRequired() const { return LockFilename; }

    // The rules of a settings file; an ordinary file gives none (Active false).
    static PackageRules Of(const SettingsFile& file);

    bool operator==(const PackageRules&) const = default;
};

} // namespace quarzel
