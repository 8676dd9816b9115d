#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarzel
{

// The widget work of the start handler, done by the window (the command line does what fits a
// terminal). Texts and colours come from UpdateControl; the host only applies them.
class UpdateControlHost
{
  public:
    virtual ~UpdateControlHost() = default;

    // Reloads the firmware file named in edtFirmwareFilename, as edtFirmwareFilenameChange does with
    // the start button as sender: reports its own load errors, nothing on success.
    virtual void ReloadFirmware() = 0;

    // Busy state: disable btnSelectFirmwareFilename, btnUpdateControl, cmbComPort,
    // edtBootloaderPassword, edtFirmwareFilename and ckbAdvancedMode; show TabUpdate; remember the
    // cursor and set the hourglass; remember status bar panel 0; clear memUpdateStatus; show
    // pgbUpdateProgress; stay on top when showMessages; btnUpdateControl caption rspleasewait; status
    // bar panel 0 rsstatusbusy.
    virtual void EnterBusy(bool showMessages) = 0;

    // Back from busy: enable the six controls, hide pgbUpdateProgress, restore cursor and status bar
    // panel 0, no longer on top when showMessages, btnUpdateControl caption rsbtnstartupdate.
    virtual void LeaveBusy(bool showMessages) = 0;

    // lblUpdateProgress caption and background (0xRRGGBB; nullopt: transparent).
    virtual void SetProgressCaption(const std::string& caption, std::optional<std::uint32_t> background) = 0;
};

} // namespace quarzel
