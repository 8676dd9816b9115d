#pragma once

#include <optional>
#include <string>

namespace quarzel
{

// Highest n of a COM<n> a user may name (and the port folder may hold).
inline constexpr int MaxComPortNumber = 255;

// A serial port as a user or a list names it: "COM<n>" or a device path. The one place that reads
// "COM<n>"; it knows the device to open for either.
class PortName
{
  public:
    // "COM<n>": "COM" in any case, then decimal digits only (leading zeros allowed), n >= 1 within
    // 32 bits (Windows lists ports beyond what a user may type, MaxComPortNumber). A text with a path
    // separator ("/"; on Windows also "\") is a device path. nullopt for anything else.
    static std::optional<PortName> Parse(const std::string& text);
    // The port a value of the Windows serial-port map names, read as drivers write it there: the first
    // "COM" (upper case), blanks allowed, then a number with optional leading zeros; what follows the
    // digits does not count ("COM03X" is COM3, "xCOM 12" is COM12). nullopt without such a number or
    // for one beyond the 32-bit range.
    static std::optional<PortName> FromMapValue(const std::string& value);

    // COM<number>, number >= 1 (throws std::invalid_argument otherwise).
    explicit PortName(int number);

    bool IsCom() const { return m_number > 0; }
    // n of COM<n>; 0 for a device path.
    int Number() const { return m_number; }
    // "COM5" (canonical spelling), or the device path as given.
    std::string Text() const;
    // What the serial port opens: on Windows "\\.\COM<n>" (the only form that reaches ports above
    // COM9); on Linux the port folder's link or the fixed rule (see com_port_names.h), "" when COM<n>
    // maps to no device. A device path as given.
    std::string DevicePath() const;
    // The number the port list shows this port under: Number() for COM<n>; for a device path the
    // COM<n> that maps to it on Linux, 0 when none does (always on Windows).
    int ListedNumber() const;
    // What tells one device from another whatever the spelling: on Linux the device number of the
    // node the name leads to (through links and "..", COM<n> through its map), or the file's
    // identity for what is no device node; the normalised path when nothing exists there. On
    // Windows the device path without regard to case.
    std::string Identity() const;

    bool operator==(const PortName&) const = default;

  private:
    explicit PortName(std::string path) : m_path(std::move(path)) {}
    // Whether text holds one of the system's path separators.
    static bool IsDevicePathText(const std::string& text);

    int m_number = 0;
    std::string m_path;
};

} // namespace quarzel
