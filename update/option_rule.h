#pragma once

#include "i18n/message_id.h"
#include "update/update_options.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quarzel
{

// The most connection attempts a file or a flag can ask for: what the window's attempts field
// takes (four digits). It keeps a run finite and the session's attempt count from overflowing.
inline constexpr std::int32_t MaxConnectTries = 9999;

// How a value from a settings file or a command-line flag becomes the value a run uses: one rule
// per option for both. A value the option does not take is refused on the command line and
// replaced when it comes from a file (the window cannot refuse a file). The rules are constants
// named in the option table.
struct OptionRule
{
    // The number used for a given one; none: the option does not take it.
    std::optional<std::int32_t> (*Take)(long long value) = nullptr;
    // What a file's number the option does not take becomes.
    std::int32_t (*Instead)(long long value) = nullptr;
    // Why a flag's value is refused (given as typed).
    std::string (*Refusal)(const std::string& given) = nullptr;
    // The values in the help's option signature; empty: any.
    std::string (*Values)() = nullptr;
    // The note when a file gives a number the option does not take (value, number used); empty
    // name: none.
    MessageId FileNote{""};
    // A text flag's check once every flag is applied: why the options cannot be used, or none.
    std::optional<std::string> (*Check)(const UpdateOptions& options) = nullptr;

    // The number a file's value gives.
    std::int32_t FromFile(std::int32_t value) const;
    // Whether the rule looks at numbers at all.
    bool Numeric() const { return Take != nullptr; }

    static const OptionRule AsIs;
    static const OptionRule BaudRate;
    static const OptionRule ConnectTries;
    static const OptionRule FirmwareKey;
};

} // namespace quarzel
