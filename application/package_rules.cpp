/*
 * Derives the window's rules from a settings file's flags; without PackageEnabled they keep their
 * defaults, whatever the other flags say.
 */
#include "application/package_rules.h"

namespace quarzel
{

PackageRules PackageRules::Of(const SettingsFile& file)
{
    PackageRules rules;
    if (!file.PackageEnabled)
        return rules;
    const bool mini = file.MiniGUI;
    rules.Active = true;
    rules.MiniGUI = mini;
    rules.HideAdvanced = file.HideAdvancedMode || mini;
    rules.StayOnTop = file.ModalGUI;
    rules.LockFilename = file.LockFilename || mini;
    rules.LockPassword = file.LockPassword || mini;
    rules.HidePassword = file.HidePassword || mini;
    // Tests the file's own flags, not the rules above that MiniGUI switches on.
    rules.NoPasswordRow = !mini && file.LockPassword && file.HidePassword && file.HideAdvancedMode;
    return rules;
}

} // namespace quarzel
