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

std::string BadPortName(const std::string& name)
{
    return Format("\"%s\" ist weder ein COM-Port (COM1 bis COM255) noch ein Gerätepfad", {name});
}

} // namespace quarzel::cli
