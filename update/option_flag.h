#pragma once

#include "i18n/message_id.h"

#include <cstdint>

namespace quarzel
{

// How a flag of `quarzel-cli update` gives an option of the table.
enum class FlagForm
{
    None,   // no flag
    Value,  // the flag takes the option's value ("--baud 57600")
    Switch, // the flag alone sets Sets ("--no-dtr")
    With,   // no flag of its own: set to Sets when the flag Name is given ("--key" switches the key on)
};

// The command-line face of one option: the flag, its place in the help, its help text (a
// catalogue name) and what it sets. A Switch that Needs another flag is grouped with it: given that
// flag, the option is Sets when the switch is given too and its default when not.
struct OptionFlag
{
    FlagForm Form = FlagForm::None;
    const char* Name = "";
    int Place = 0;
    MessageId Help{""};
    std::int32_t Sets = 0; // a Boolean as 0/1, a Choice as its index
    const char* Needs = "";

    static constexpr OptionFlag Value(const char* name, int place, MessageId help)
    {
        return {FlagForm::Value, name, place, help, 0, ""};
    }
    static constexpr OptionFlag Switch(const char* name, int place, MessageId help, std::int32_t sets,
                                       const char* needs = "")
    {
        return {FlagForm::Switch, name, place, help, sets, needs};
    }
    static constexpr OptionFlag With(const char* name, std::int32_t sets)
    {
        return {FlagForm::With, name, 0, MessageId{""}, sets, ""};
    }
    static const OptionFlag None;
};

inline constexpr OptionFlag OptionFlag::None{};

} // namespace quarzel
