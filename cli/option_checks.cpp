#include "cli/option_checks.h"

#include "i18n/format.h"
#include "tools/port_lists.h"

#include <iterator>

namespace quarzel::cli
{
namespace
{

bool ParseWhole(const std::string& text, long long& value)
{
    std::size_t i = text.size() > 1 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i >= text.size() || text.size() > 18)
        return false;
    value = 0;
    for (std::size_t k = i; k < text.size(); ++k)
    {
        if (text[k] < '0' || text[k] > '9')
            return false;
        value = value * 10 + (text[k] - '0');
    }
    if (text[0] == '-')
        value = -value;
    return true;
}

} // namespace

CLI::Validator WholeNumberIn(long long low, long long high)
{
    return CLI::Validator(
        [low, high](std::string& text) -> std::string
        {
            long long value = 0;
            if (ParseWhole(text, value) && value >= low && value <= high)
                return {};
            return Format("\"%s\" ist keine ganze Zahl von %d bis %d", {text, low, high});
        },
        "ZAHL");
}

CLI::Validator SelectableBaudRate()
{
    return CLI::Validator(
        [](std::string& text) -> std::string
        {
            long long value = 0;
            if (ParseWhole(text, value))
                for (int rate : BaudRates)
                    if (rate == value)
                        return {};
            std::string rates;
            for (int rate : BaudRates)
                rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
            return Format("\"%s\" ist keine wählbare Baudrate (%s)", {text, rates});
        },
        "BAUD");
}

std::string GermanUsageError(const CLI::Error& error)
{
    const std::string text = error.what();
    const auto colon = text.find(": ");
    const std::string before = colon == std::string::npos ? text : text.substr(0, colon);
    const std::string after = colon == std::string::npos ? std::string() : text.substr(colon + 2);
    // By type: CLI11 gives some of these the name of the sub-command instead of the error's.
    if (dynamic_cast<const CLI::RequiredError*>(&error))
    {
        const auto at = text.rfind(" is required");
        if (at == std::string::npos || text.rfind("A subcommand", 0) == 0)
            return "Befehl fehlt (check, update, ports oder messages)";
        return text.substr(0, at) + " fehlt";
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) && colon != std::string::npos)
        return "Unerwartete Angabe: " + after;
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && colon != std::string::npos)
        return before +
               (after.find("missing") != std::string::npos ? ": Wert fehlt" : ": nur einmal erlaubt");
    if (dynamic_cast<const CLI::RequiresError*>(&error))
    {
        const auto at = text.find(" requires ");
        if (at != std::string::npos)
            return text.substr(0, at) + " nur zusammen mit " + text.substr(at + 10);
    }
    return text;
}

std::string BadPortName(const std::string& name)
{
    return Format("\"%s\" ist weder ein COM-Port (COM1 bis COM255) noch ein Gerätepfad", {name});
}

} // namespace quarzel::cli
