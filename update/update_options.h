#pragma once

#include "protocol/protocol_constants.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quarzel
{

// How the firmware key's text is read: as it is, or as hexadecimal bytes ("$48$69").
enum class FirmwareKeyFormat
{
    Ascii,
    Hex,
};

// The options of one update run. The window fills it from its controls, the command line from the
// settings file and its flags; EffectiveOptions gives what a run uses.
struct UpdateOptions
{
    std::optional<std::int32_t> ComPort; // none: no port selected
    std::string PortName;                // device to open instead of "COM<ComPort>" (command line)
    bool AdvancedMode = false;           // the options below up to FirmwareKeyText count only when on
    std::optional<std::int32_t> BaudRate = DefaultBaudRate; // none: no rate selected
    std::string Password;
    bool ProgramWrite = true;
    bool ProgramVerify = true;
    bool ProgramStart = true;
    bool HideMessages = false;
    bool ReloadFile = true;
    bool DetectOneWire = DefaultDetectOneWire;
    bool ToggleDTR = DefaultToggleDTR;
    bool InvertCom = false;
    bool SaveLog = true;
    std::int32_t ConnectTries = DefaultConnectTries; // 0 or less: the default; at most MaxConnectTries
    bool FirmwareKeyEnabled = false;
    bool FirmwareKeyOnce = true; // else every tenth attempt
    FirmwareKeyFormat KeyFormat = FirmwareKeyFormat::Ascii;
    std::string FirmwareKeyText; // as typed
    std::string FirmwareFilename;
    bool PackageModeActive = false;

    // When the key is sent; None while it is switched off.
    FirmwareKeyMode KeyMode() const;
    bool ShowMessages() const { return !HideMessages; }
    // The rate to open the port with.
    std::int32_t Baud() const { return BaudRate && *BaudRate > 0 ? *BaudRate : DefaultBaudRate; }

    bool operator==(const UpdateOptions&) const = default;
};

// The options a run uses: without advanced mode every advanced option has its default; a rate or
// attempt count of 0 or less is the default, an attempt count above MaxConnectTries that bound. The port
// selection stays as it is (the start checks report a missing one).
UpdateOptions EffectiveOptions(const UpdateOptions& options);

// The key's bytes as the session sends them; empty while no key is sent. Throws Exception from
// HexKeyToText for a malformed hexadecimal key.
std::string FirmwareKeyBytes(const UpdateOptions& options);

} // namespace quarzel
