#pragma once

#include "protocol/protocol_constants.h"

#include <cstdint>
#include <string>

namespace quarzel
{

// Every key of the settings file "Quarzel.ini" (also the package configuration), with the defaults
// that apply when a key is missing or empty. The window maps its controls to and from it.
struct SettingsFile
{
    // [Quarzel]
    std::int32_t ComPort = -1;
    std::string BootloaderPassword = DefaultPassword; // plain text: the file format requires it
    std::string FirmwareFilename;
    std::int32_t Page = 0;

    // [Advanced]
    std::int32_t BaudRate = DefaultBaudRate;
    std::int32_t FirmwareKeyParseMode = 0;
    bool ShowMemory = false;
    bool HideMessages = false;
    bool AdvancedEnabled = false; // key "Enabled"
    bool ProgramWrite = true;
    bool ProgramVerify = true;
    bool ProgramStart = true;
    bool ReloadFile = true;
    bool DetectOneWire = DefaultDetectOneWire;
    bool ToggleDTR = DefaultToggleDTR;
    bool InvertCom = false;
    bool EnableFirmwareKey = false;
    bool FirmwareKeyOnce = true;
    bool SaveLog = true;
    std::string FirmwareKey; // as typed ("$" notation in HEX mode)
    // As read; the window shows 250 for a value of 0 or less. Written as 250 when not above 0.
    std::int32_t ConnectTries = DefaultConnectTries;

    // [PaketMode]
    bool PaketEnabled = false; // key "Enabled"
    bool MiniGUI = false;
    bool ModalGUI = false;
    bool HideAdvancedMode = false;
    bool LockFilename = false;
    bool LockPassword = false;
    bool HidePassword = false;

    bool operator==(const SettingsFile&) const = default;
};

// Reads a settings file. A missing file reads as an empty one (all defaults); a file that exists
// but cannot be read throws Exception (see ReadSettingsText).
SettingsFile ReadSettingsFile(const std::string& fileName);

// Reading rules applied to the text of a file: missing keys and empty values give the defaults,
// a Boolean is true exactly when its value begins with "1", an integer that does not convert gives
// the default. Section and key names compare without regard to case; the first occurrence counts.
SettingsFile ParseSettingsText(const std::string& text);

// The file's bytes: sections [Quarzel], [Advanced], [PaketMode] with their keys in fixed order,
// key=value without blanks, Booleans 1/0, lines ending in the platform's line break (LF; CR LF on
// Windows).
std::string SettingsFileText(const SettingsFile& values);

// Replaces the file atomically with SettingsFileText; on failure throws Exception and the previous
// file stays whole.
void WriteSettingsFile(const std::string& fileName, const SettingsFile& values);

// Connection attempts from the text of the attempts field: its decimal value when that is above 0,
// else DefaultConnectTries (also for an empty or non-numeric text).
std::int32_t ConnectTriesFromText(const std::string& text);

} // namespace quarzel
