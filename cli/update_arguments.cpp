/*
 * Builds the options of an update run in layers: default or settings-file values first, then fixed
 * values for a non-interactive run, then the firmware, port and flags of the command line. The
 * order matters because a later layer overwrites an earlier one. Conditions found here that stop
 * the run are thrown as validation errors naming the option concerned, while oddities the run can
 * live with become information lines on out.
 */
#include "cli/update_arguments.h"

#include "cli/port_value.h"
#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "platform/port_catalogue.h"
#include "protocol/protocol_constants.h"
#include "tools/port_lists.h"
#include "tools/text_conversions.h"
#include "tools/usb_port_selector.h"
#include "update/package_firmware_check.h"
#include "update/package_firmware_path.h"
#include "update/settings_file.h"
#include "update/settings_option.h"
#include "update/settings_text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iterator>

namespace quarzel::cli
{

UpdateOptions BuildOptions(const UpdateArguments& o, const std::string& port, bool portsPerRun,
                           std::string& firmware, std::FILE* out)
{
    // Without --settings this keeps its default values and still goes through the same conversion
    // below.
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
        // A missing file shows as an empty result, not as an exception, so it needs its own check.
        if (!text)
            throw CLI::ValidationError("--settings", i18n::Text(msg::rserrfilemissing) + ": " + o.settings);
        if (!HasKnownSettingsSection(*text))
            std::fputs(("[Info] " + Format(msg::rsinfonosettingssection, {o.settings}) + "\n").c_str(), out);
        s = ParseSettingsText(*text);
        // The advanced options count only when advanced mode is on, as in the window.
        if (!s.AdvancedEnabled)
            ResetSection(s, "Advanced");
        // The window selects the file's rate only when its list has it, else keeps its own.
        if (std::find(std::begin(BaudRates), std::end(BaudRates), s.BaudRate) == std::end(BaudRates))
        {
            std::fputs(("[Info] " + Format(msg::rsinfobaudfromsettings, {s.BaudRate, DefaultBaudRate}) + "\n")
                           .c_str(),
                       out);
            // Done before the conversion to options; --baud, applied further down, still wins over
            // it.
            s.BaudRate = DefaultBaudRate;
        }
        if (s.PackageEnabled)
            s.FirmwareFilename = PackageFirmwarePath(o.settings, s.FirmwareFilename);
        // Only checked when the file's own firmware will be used; a firmware on the command line
        // replaces it.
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
    // Starts as the file's port, may be replaced by a port from the command line or the package's
    // device, and is written back once the choice is final.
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
        std::optional<std::int32_t> found;
        // An Exception from the selector or the port list counts as no match, so the file's port
        // stays in force.
        try
        {
            const UsbPortSelector device("usb:" + s.UsbDevice);
            found = device.FirstMatch(ListPorts());
        }
        catch (const Exception&)
        {
        }
        const std::string line =
            found ? Format(msg::rsinfopaketdevice, {s.UsbDevice, "COM" + std::to_string(*found)})
                  : Format(msg::rsinfopaketdevicenone, {s.UsbDevice});
        std::fputs(("[Info] " + line + "\n").c_str(), out);
        if (found)
            comPort = found;
    }
    if (!comPort && !portsPerRun)
        throw CLI::ValidationError("--port", i18n::Text(msg::rserrnocomsel));
    in.ComPort = comPort;

    // An optional that is set replaces the file's value even if it is 0 or empty; an unset one
    // leaves it alone.
    if (o.baud)
        in.BaudRate = *o.baud;
    if (o.password)
        in.Password = *o.password;
    if (o.tries)
        in.ConnectTries = *o.tries;
    // The plain flags work one way: when absent they keep the file's setting, and they cannot
    // reverse it.
    if (o.oneWire)
        in.DetectOneWire = true;
    if (o.noDtr)
        in.ToggleDTR = false;
    if (o.invert)
        in.InvertCom = true;
    if (o.key)
    {
        // A key that comes out empty would silently send nothing; a malformed one is reported by
        // the start checks with the parser's message.
        bool empty = o.key->empty();
        // For a hex key the decoded text is what counts, not the characters typed. If decoding
        // throws, empty stays false and the key is passed on as given.
        if (!empty && o.keyHex)
        {
            try
            {
                empty = HexKeyToText(*o.key).empty();
            }
            catch (const std::exception&)
            {
            }
        }
        if (empty)
            throw CLI::ValidationError("--key", Format(msg::rserremptykey, {*o.key}));
        // Key, format and repetition are set together, so no part of a key from the file is mixed
        // with this one.
        in.FirmwareKeyEnabled = true;
        in.FirmwareKeyText = *o.key;
        in.KeyFormat = o.keyHex ? FirmwareKeyFormat::Hex : FirmwareKeyFormat::Ascii;
        in.FirmwareKeyOnce = !o.keyEveryTenth;
    }
    if (o.noProgram)
        in.ProgramWrite = false;
    if (o.noVerify)
        in.ProgramVerify = false;
    if (o.noStart)
        in.ProgramStart = false;
    if (o.noLog)
        in.SaveLog = false;
    return in;
}

} // namespace quarzel::cli
