#include "cli/port_result.h"

#include "i18n/catalogue.h"

namespace quarzel::cli
{

std::string PortResult::FinalMessage(UpdateOutcome outcome, const std::vector<std::string>& lines,
                                     const std::string& refusal)
{
    switch (outcome)
    {
    case UpdateOutcome::Succeeded:
        return i18n::Text(msg::rslogupdatesuccess);
    case UpdateOutcome::Refused:
    case UpdateOutcome::Cancelled:
        return refusal;
    case UpdateOutcome::Interrupted:
        return lines.empty() ? refusal : lines.back();
    case UpdateOutcome::Failed:
        break;
    }
    const std::string& cancelled = i18n::Text(msg::rsinfoupdatecancelled);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (*it != cancelled)
            return *it;
    return refusal;
}

} // namespace quarzel::cli
