#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarzel
{

// The controls the start handler reads, as plain values. The window fills it from its widgets, the
// command line from its options.
struct UpdateControlInput
{
    std::optional<std::int32_t> ComPort;        // number attached to the selected cmbComPort entry
    std::string PortName;                       // device to open instead of "COM<ComPort>" (command line)
    bool AdvancedMode = false;                  // ckbAdvancedMode
    std::optional<std::int32_t> BaudRate;       // rate attached to the selected cmbBaudRate entry
    std::string Password;                       // edtBootloaderPassword
    bool ProgramWrite = true;                   // ckbProgramWrite
    bool ProgramVerify = true;                  // ckbProgramVerify
    bool ProgramStart = true;                   // ckbProgramStart
    bool HideMessages = false;                  // ckbHideMessages
    bool ReloadFile = true;                     // ckbReloadFile
    bool DetectOneWire = false;                 // ckbDetectOneWire
    bool ToggleDTR = true;                      // ckbToggleDTR
    bool InvertCom = false;                     // ckbInvertedCom
    bool SaveLog = true;                        // ckbSaveLog
    std::string ConnectTries = "250";           // edtConnectTries
    bool FirmwareKeyEnabled = false;            // ckbFWKey
    bool FirmwareKeyOnce = true;                // rdbFWKeyOnce; else rdbFWKeyTenth, its pair
    std::string FirmwareKeyParseMode = "ASCII"; // text of cmbFWKeyParseMode: "ASCII" or "HEX"
    std::string FirmwareKeyText;                // edtFWKey
    std::string FirmwareFilename;               // edtFirmwareFilename
    bool PackageModeActive = false;
    bool HintInBox = false; // the information list is hidden: a failure's hint goes into its box too
};

} // namespace quarzel
