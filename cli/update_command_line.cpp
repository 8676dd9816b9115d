/*
 * Declares the options of the update command and turns what was parsed into run options. Register
 * ties options to members, so parsing fills the object that BuildOptions later reads. BuildOptions
 * loads and adjusts the settings file, converts it, settles firmware and port, and applies the
 * flags last so that they win. Numbers in the file that their option does not take are noted on
 * out where the rule has a note for them, and the run goes on.
 */
#include "cli/update_command_line.h"

#include "application/package_port_choice.h"
#include "cli/display_text.h"
#include "cli/port_value.h"
#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "platform/port_catalogue.h"
#include "tools/port_lists.h"
#include "update/package_firmware_check.h"
#include "update/package_firmware_path.h"
#include "update/settings_file.h"
#include "update/settings_option.h"
#include "update/settings_text.h"

#include <CLI/CLI.hpp>

#include <variant>

namespace quarzel::cli
{

// CLI11 keeps references to these members and writes them during parsing, so this object must stay
// alive and in place until the command has run.
void UpdateCommandLine::Register(CLI::App& command)
{
    command.add_option("FIRMWARE", firmware, msg::rshelpfirmware.name);
    // A comma separates ports and each --port takes one argument, so --port COM3,COM4 app.hex
    // yields two ports and leaves app.hex as FIRMWARE. Without the last call the list would go on
    // to take app.hex as a port.
    command.add_option("--port", ports, msg::rshelpportvalue.name)
        ->type_name(msg::rshelpport.name)
        ->delimiter(',')
        ->allow_extra_args(false);
    command.add_flag("--all-ports", allPorts, msg::rshelpallports.name);
    command.add_flag("--json", json, msg::rshelpjson.name);
    command.add_flag("--repeat", repeat, msg::rshelprepeat.name);
    flags.Register(command);
    command.add_option("--settings", settings, msg::rshelpsettings.name)
        ->type_name(msg::rshelpsettingsfile.name);
}

namespace
{

// A note for each number of the file that its option does not take as it stands (BaudRate=12345:
// the window keeps its own rate).
void NoteFileValues(const SettingsFile& s, std::FILE* out)
{
    for (const SettingsOption& option : SettingsOption::All())
    {
        const OptionRule& rule = *option.Rule;
        const auto* field = std::get_if<std::int32_t SettingsFile::*>(&option.Field);
        // Skips fields that are not integers, rules that are not numeric or have no note, and
        // values the rule takes. The field test comes first because the last one reads through the
        // pointer.
        if (!field || !rule.Numeric() || !*rule.FileNote.name || rule.Take(s.**field))
            continue;
        // Shows the value found and the one FromFile makes of it; s itself is left unchanged.
        std::fputs(("[Info] " + Format(rule.FileNote, {s.**field, rule.FromFile(s.**field)}) + "\n").c_str(),
                   out);
    }
}

} // namespace

UpdateOptions BuildOptions(const UpdateCommandLine& o, const std::string& port, bool portsPerRun,
                           std::string& firmware, std::FILE* out)
{
    SettingsFile s;
    if (!o.settings.empty())
    {
        std::optional<std::string> text;
        try
        {
            text = ReadSettingsText(o.settings);
        }
        catch (const Exception& e)
        {
            throw CLI::ValidationError("--settings", e.what());
        }
        if (!text)
            throw CLI::ValidationError("--settings", i18n::Text(msg::rserrfilemissing) + ": " + o.settings);
        if (!HasKnownSettingsSection(*text))
            std::fputs(
                ("[Info] " + TerminalText(Format(msg::rsinfonosettingssection, {o.settings})) + "\n").c_str(),
                out);
        s = ParseSettingsText(*text);
        // The advanced options count only when advanced mode is on, as in the window.
        if (!s.AdvancedEnabled)
            ResetSection(s, "Advanced");
        // Runs after the reset, so with advanced mode off it sees the Advanced section as the
        // reset left it.
        NoteFileValues(s, out);
        // A package's firmware name is resolved with the path of its settings file; without a
        // package the name is used by itself.
        if (s.PackageEnabled)
            s.FirmwareFilename = PackageFirmwarePath(o.settings, SettingsValueText(s.FirmwareFilename));
        else
            s.FirmwareFilename = SettingsValueText(s.FirmwareFilename);
        // Damaged package firmware stops the run only if no FIRMWARE argument takes its place.
        if (s.PackageEnabled && o.firmware.empty() &&
            CheckPackageFirmwareFile(s, s.FirmwareFilename) == PackageFirmwareState::Damaged)
            throw CLI::ValidationError("--settings", i18n::Text(msg::rspaketerrfirmwaredamaged) + "\n" +
                                                         i18n::Text(msg::rspaketinfofirmwaremissing));
        firmware = s.FirmwareFilename;
    }
    UpdateOptions in = UpdateOptionsFromSettings(s);
    // No advanced switch here: the flags below are the advanced options. Nothing is asked, and the
    // image is loaded once before the run.
    in.AdvancedMode = true;
    in.HideMessages = true;
    in.ReloadFile = false;
    in.PackageModeActive = s.PackageEnabled;
    std::optional<int> comPort = in.ComPort;

    if (!o.firmware.empty())
        firmware = o.firmware;
    if (firmware.empty())
        throw CLI::ValidationError("FIRMWARE", i18n::Text(msg::rserrnofirmware));
    in.FirmwareFilename = firmware;

    if (!port.empty())
    {
        const PortTarget target = PortTargetOf(port);
        comPort = target.ComPort;
        in.PortName = target.PortName;
    }
    else if (o.ports.empty() && !o.allPorts && s.PackageEnabled && !s.UsbDevice.empty())
    {
        // As the package's window does: the first port of its device, else what the file says.
        const PackagePortChoice choice = PackagePortChoice::Of(s.UsbDevice, ListPorts());
        const bool malformed = choice.Malformed;
        const std::optional<std::int32_t> found = choice.Port;
        // Malformed is tested first, so a bad device entry gets its own note instead of passing
        // for a device that is not there. Only a found port replaces the file's; the other two
        // cases fall back to it.
        const std::string line =
            malformed ? Format(msg::rsinfopaketdevicemalformed, {s.UsbDevice})
            : found   ? Format(msg::rsinfopaketdevice, {s.UsbDevice, "COM" + std::to_string(*found)})
                      : Format(msg::rsinfopaketdevicenone, {s.UsbDevice});
        std::fputs(("[Info] " + TerminalText(line) + "\n").c_str(), out);
        if (found)
            comPort = found;
    }
    // With portsPerRun an empty port passes here; RunUpdateCommand then checks its own list of
    // ports.
    if (!comPort && !portsPerRun)
        throw CLI::ValidationError("--port", i18n::Text(msg::rserrnocomsel));
    in.ComPort = comPort;

    o.flags.Apply(in);
    return in;
}

} // namespace quarzel::cli
