#include "update/option_rule.h"

#include "i18n/format.h"
#include "i18n/messages.h"
#include "protocol/protocol_constants.h"
#include "tools/port_lists.h"
#include "tools/text_conversions.h"

#include <algorithm>
#include <iterator>

namespace quarzel
{
namespace
{

std::string RateList(const char* separator)
{
    std::string rates;
    for (const std::int32_t rate : BaudRates)
        rates += (rates.empty() ? "" : separator) + std::to_string(rate);
    return rates;
}

// A rate of the window's list, as its drop-down list selects one.
std::optional<std::int32_t> TakeRate(long long value)
{
    if (std::find(std::begin(BaudRates), std::end(BaudRates), value) == std::end(BaudRates))
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// From 1 to the bound; the flag's N means N+1 attempts as it always did.
std::optional<std::int32_t> TakeTries(long long value)
{
    if (value < 1 || value > MaxConnectTries)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// A file's count of 0 or less is the default (the window shows it so); above the bound, the bound.
std::int32_t TriesInstead(long long value)
{
    return value > MaxConnectTries ? MaxConnectTries : DefaultConnectTries;
}

// A key that comes out empty would silently send nothing; a malformed one is reported by the start
// checks with the parser's message.
std::optional<std::string> CheckKey(const UpdateOptions& options)
{
    bool empty = options.FirmwareKeyText.empty();
    if (!empty && options.KeyFormat == FirmwareKeyFormat::Hex)
    {
        try
        {
            empty = HexKeyToText(options.FirmwareKeyText).empty();
        }
        catch (const std::exception&)
        {
        }
    }
    if (!empty)
        return std::nullopt;
    return Format(msg::rserremptykey, {options.FirmwareKeyText});
}

} // namespace

std::int32_t OptionRule::FromFile(std::int32_t value) const
{
    if (!Numeric())
        return value;
    return Take(value).value_or(Instead(value));
}

const OptionRule OptionRule::AsIs{};

const OptionRule OptionRule::BaudRate{
    TakeRate,
    [](long long) { return static_cast<std::int32_t>(DefaultBaudRate); },
    [](const std::string& given) {
        return Format(msg::rserrbaudrate, {given, RateList(", ")});
    },
    [] { return "{" + RateList(",") + "}"; },
    msg::rsinfobaudfromsettings,
    nullptr,
};

const OptionRule OptionRule::ConnectTries{
    TakeTries,
    TriesInstead,
    [](const std::string& given) {
        return Format(msg::rserrwholenumber, {given, 1, MaxConnectTries});
    },
    [] { return "[1 - " + std::to_string(MaxConnectTries) + "]"; },
    MessageId{""},
    nullptr,
};

const OptionRule OptionRule::FirmwareKey{nullptr, nullptr, nullptr, nullptr, MessageId{""}, CheckKey};

} // namespace quarzel
