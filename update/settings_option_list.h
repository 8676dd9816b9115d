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
// X(section, key, kind, field of SettingsFile, default, use, field of UpdateOptions or None,
//   rule (OptionRule: file and flag values to the value used), flag of `quarzel-cli update` (OptionFlag))
// The file is read and written, a run's options are read from it, the command line registers and
// applies its flags, and (in main/, with each option's control) the window's controls are filled,
// saved, reset and read by walking this list (SettingsOption::All()).
// clang-format off
#define QUARZEL_SETTINGS_OPTIONS(X)                                                                                                                                                                                \
    X(Quarzel,   ComPort,              Number, ComPort,              -1,                   NotInPackage,   ComPort,            AsIs,         None)                                                                 \
    X(Quarzel,   BootloaderPassword,   Text,   BootloaderPassword,   DefaultPassword,      Control,        Password,           AsIs,         Value("--password", 2, msg::rshelppassword))                          \
    X(Quarzel,   FirmwareFilename,     Text,   FirmwareFilename,     "",                   FirmwareFile,   FirmwareFilename,   AsIs,         None)                                                                 \
    X(Quarzel,   Page,                 Number, Page,                 0,                    StartPage,      None,               AsIs,         None)                                                                 \
    X(Advanced,  BaudRate,             Number, BaudRate,             DefaultBaudRate,      Control,        BaudRate,           BaudRate,     Value("--baud", 1, msg::rshelpbaud))                                  \
    X(Advanced,  FirmwareKeyParseMode, Choice, FirmwareKeyParseMode, 0,                    Control,        KeyFormat,          AsIs,         Switch("--key-hex", 8, msg::rshelpkeyhex, 1, "--key"))                \
    X(Advanced,  ShowMemory,           Flag,   ShowMemory,           false,                Control,        None,               AsIs,         None)                                                                 \
    X(Advanced,  HideMessages,         Flag,   HideMessages,         false,                Control,        HideMessages,       AsIs,         None)                                                                 \
    X(Advanced,  Enabled,              Flag,   AdvancedEnabled,      false,                Control,        AdvancedMode,       AsIs,         None)                                                                 \
    X(Advanced,  ProgramWrite,         Flag,   ProgramWrite,         true,                 Control,        ProgramWrite,       AsIs,         Switch("--no-program", 10, msg::rshelpnoprogram, 0))                  \
    X(Advanced,  ProgramVerify,        Flag,   ProgramVerify,        true,                 Control,        ProgramVerify,      AsIs,         Switch("--no-verify", 11, msg::rshelpnoverify, 0))                    \
    X(Advanced,  ProgramStart,         Flag,   ProgramStart,         true,                 Control,        ProgramStart,       AsIs,         Switch("--no-start", 12, msg::rshelpnostart, 0))                      \
    X(Advanced,  ReloadFile,           Flag,   ReloadFile,           true,                 Control,        ReloadFile,         AsIs,         None)                                                                 \
    X(Advanced,  DetectOneWire,        Flag,   DetectOneWire,        DefaultDetectOneWire, Control,        DetectOneWire,      AsIs,         Switch("--one-wire", 4, msg::rshelponewire, 1))                       \
    X(Advanced,  ToggleDTR,            Flag,   ToggleDTR,            DefaultToggleDTR,     Control,        ToggleDTR,          AsIs,         Switch("--no-dtr", 5, msg::rshelpnodtr, 0))                           \
    X(Advanced,  InvertCom,            Flag,   InvertCom,            false,                Control,        InvertCom,          AsIs,         Switch("--invert", 6, msg::rshelpinvert, 1))                          \
    X(Advanced,  EnableFirmwareKey,    Flag,   EnableFirmwareKey,    false,                Control,        FirmwareKeyEnabled, AsIs,         With("--key", 1))                                                     \
    X(Advanced,  FirmwareKeyOnce,      Flag,   FirmwareKeyOnce,      true,                 Control,        FirmwareKeyOnce,    AsIs,         Switch("--key-every-tenth", 9, msg::rshelpkeyeverytenth, 0, "--key")) \
    X(Advanced,  SaveLog,              Flag,   SaveLog,              true,                 Control,        SaveLog,            AsIs,         Switch("--no-log", 13, msg::rshelpnolog, 0))                          \
    X(Advanced,  FirmwareKey,          Text,   FirmwareKey,          "",                   Control,        FirmwareKeyText,    FirmwareKey,  Value("--key", 7, msg::rshelpkey))                                    \
    X(Advanced,  ConnectTries,         Count,  ConnectTries,         DefaultConnectTries,  Control,        ConnectTries,       ConnectTries, Value("--tries", 3, msg::rshelptries))                                \
    X(PaketMode, Enabled,              Flag,   PackageEnabled,       false,                PackageEnabled, None,               AsIs,         None)                                                                 \
    X(PaketMode, MiniGUI,              Flag,   MiniGUI,              false,                PackageSwitch,  None,               AsIs,         None)                                                                 \
    X(PaketMode, ModalGUI,             Flag,   ModalGUI,             false,                PackageSwitch,  None,               AsIs,         None)                                                                 \
    X(PaketMode, HideAdvancedMode,     Flag,   HideAdvancedMode,     false,                PackageSwitch,  None,               AsIs,         None)                                                                 \
    X(PaketMode, LockFilename,         Flag,   LockFilename,         false,                PackageSwitch,  None,               AsIs,         None)                                                                 \
    X(PaketMode, LockPassword,         Flag,   LockPassword,         false,                PackageSwitch,  None,               AsIs,         None)                                                                 \
    X(PaketMode, HidePassword,         Flag,   HidePassword,         false,                PackageSwitch,  None,               AsIs,         None)                                                                 \
    X(PaketMode, UsbDevice,            Text,   UsbDevice,            "",                   PackageDevice,  None,               AsIs,         None)                                                                 \
    X(PaketMode, FirmwareSize,         Text,   FirmwareSize,         "",                   PackageDevice,  None,               AsIs,         None)                                                                 \
    X(PaketMode, FirmwareSha256,       Text,   FirmwareSha256,       "",                   PackageDevice,  None,               AsIs,         None)
// clang-format on

} // namespace quarzel
