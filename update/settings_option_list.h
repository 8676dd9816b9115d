#pragma once

#include "protocol/protocol_constants.h"

#include <cstdint>
#include <string>

namespace quarzel
{

// What a value of the settings file is.
enum class OptionKind
{
    Flag,   // Boolean, written 1/0, true when the value begins with "1"
    Number, // integer; in a drop-down list the number attached to an entry
    Count,  // integer above 0; 0 or less is shown and written as the default
    Choice, // index into the entries of a fixed drop-down list
    Text,   // written as it is
};

template <OptionKind> struct OptionValueType
{
    using Type = std::int32_t;
};
template <> struct OptionValueType<OptionKind::Flag>
{
    using Type = bool;
};
template <> struct OptionValueType<OptionKind::Text>
{
    using Type = std::string;
};

// How the window treats an option beyond "read into its control, written from it".
enum class OptionUse
{
    Control,        // read into its control, written from it
    NotInPackage,   // as Control, but a package leaves the first port of the list selected
    FirmwareFile,   // read only when no firmware came from the command line, or in a package
    StartPage,      // no control: the tab shown at start, applied after reading
    PackageSwitch,  // written from its control; read only as a package configuration
    PackageEnabled, // written as the kind of file saved; read as package mode
    PackageDevice,  // no control: what a package carries beyond the window's options (the USB device
                    // it selects its port by, "VID:PID[:SERIAL]"; its firmware's size and SHA-256);
                    // written only when set, so files without it stay as they were
};

// The entries of cmbFWKeyParseMode, the one Choice option.
inline constexpr const char* FirmwareKeyParseModes[] = {"ASCII", "HEX"};

// Every option of the settings file, once, in the file's order:
// X(section, key, kind, field of SettingsFile, default, use, field of UpdateOptions or None)
// The file is read and written, a run's options are read from it, and (in main/, with each option's
// control) the window's controls are filled, saved, reset and read by walking this list
// (SettingsOption::All()).
// clang-format off
#define QUARZEL_SETTINGS_OPTIONS(X)                                                                                                  \
    X(Quarzel,    ComPort,               Number,  ComPort,               -1,                    NotInPackage,    ComPort)            \
    X(Quarzel,    BootloaderPassword,    Text,    BootloaderPassword,    DefaultPassword,       Control,         Password)           \
    X(Quarzel,    FirmwareFilename,      Text,    FirmwareFilename,      "",                    FirmwareFile,    FirmwareFilename)   \
    X(Quarzel,    Page,                  Number,  Page,                  0,                     StartPage,       None)               \
    X(Advanced,   BaudRate,              Number,  BaudRate,              DefaultBaudRate,       Control,         BaudRate)           \
    X(Advanced,   FirmwareKeyParseMode,  Choice,  FirmwareKeyParseMode,  0,                     Control,         KeyFormat)          \
    X(Advanced,   ShowMemory,            Flag,    ShowMemory,            false,                 Control,         None)               \
    X(Advanced,   HideMessages,          Flag,    HideMessages,          false,                 Control,         HideMessages)       \
    X(Advanced,   Enabled,               Flag,    AdvancedEnabled,       false,                 Control,         AdvancedMode)       \
    X(Advanced,   ProgramWrite,          Flag,    ProgramWrite,          true,                  Control,         ProgramWrite)       \
    X(Advanced,   ProgramVerify,         Flag,    ProgramVerify,         true,                  Control,         ProgramVerify)      \
    X(Advanced,   ProgramStart,          Flag,    ProgramStart,          true,                  Control,         ProgramStart)       \
    X(Advanced,   ReloadFile,            Flag,    ReloadFile,            true,                  Control,         ReloadFile)         \
    X(Advanced,   DetectOneWire,         Flag,    DetectOneWire,         DefaultDetectOneWire,  Control,         DetectOneWire)      \
    X(Advanced,   ToggleDTR,             Flag,    ToggleDTR,             DefaultToggleDTR,      Control,         ToggleDTR)          \
    X(Advanced,   InvertCom,             Flag,    InvertCom,             false,                 Control,         InvertCom)          \
    X(Advanced,   EnableFirmwareKey,     Flag,    EnableFirmwareKey,     false,                 Control,         FirmwareKeyEnabled) \
    X(Advanced,   FirmwareKeyOnce,       Flag,    FirmwareKeyOnce,       true,                  Control,         FirmwareKeyOnce)    \
    X(Advanced,   SaveLog,               Flag,    SaveLog,               true,                  Control,         SaveLog)            \
    X(Advanced,   FirmwareKey,           Text,    FirmwareKey,           "",                    Control,         FirmwareKeyText)    \
    X(Advanced,   ConnectTries,          Count,   ConnectTries,          DefaultConnectTries,   Control,         ConnectTries)       \
    X(PaketMode,  Enabled,               Flag,    PackageEnabled,        false,                 PackageEnabled,  None)               \
    X(PaketMode,  MiniGUI,               Flag,    MiniGUI,               false,                 PackageSwitch,   None)               \
    X(PaketMode,  ModalGUI,              Flag,    ModalGUI,              false,                 PackageSwitch,   None)               \
    X(PaketMode,  HideAdvancedMode,      Flag,    HideAdvancedMode,      false,                 PackageSwitch,   None)               \
    X(PaketMode,  LockFilename,          Flag,    LockFilename,          false,                 PackageSwitch,   None)               \
    X(PaketMode,  LockPassword,          Flag,    LockPassword,          false,                 PackageSwitch,   None)               \
    X(PaketMode,  HidePassword,          Flag,    HidePassword,          false,                 PackageSwitch,   None)               \
    X(PaketMode,  UsbDevice,             Text,    UsbDevice,             "",                    PackageDevice,   None)               \
    X(PaketMode,  FirmwareSize,          Text,    FirmwareSize,          "",                    PackageDevice,   None)               \
    X(PaketMode,  FirmwareSha256,        Text,    FirmwareSha256,        "",                    PackageDevice,   None)
// clang-format on

} // namespace quarzel
