/*
 * Chooses the closing line of a run: success and interruption have their own, the other outcomes
 * share the failure's line, and a result without a failure gives an empty string.
 */
#include "cli/port_result.h"

#include "i18n/catalogue.h"
#include "update/update_texts.h"

namespace quarzel::cli
{

std::string PortResult::FinalMessage(const UpdateResult& run)
{
    switch (run.Outcome)
    {
    case UpdateOutcome::Succeeded:
        return i18n::Text(msg::rslogupdatesuccess);
    case UpdateOutcome::Interrupted:
        return UpdateTexts::InterruptionLine(run.InterruptedBy, run.Facts);
    case UpdateOutcome::Cancelled:
    case UpdateOutcome::Refused:
    case UpdateOutcome::Failed:
        break;
    }
    return run.Failure ? UpdateTexts::FailureLine(*run.Failure) : std::string();
}

} // namespace quarzel::cli
