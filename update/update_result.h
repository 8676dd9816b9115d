#pragma once

#include "update/update_facts.h"
#include "update/update_failure.h"
#include "update/update_outcome.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarzel
{

// How one update job ended.
struct UpdateResult
{
    UpdateOutcome Outcome = UpdateOutcome::Refused;
    // Why it failed or was refused; none for a success, a cancel and an interruption.
    std::optional<UpdateFailure> Failure;
    // What the run learned of the device (empty when it never got that far).
    UpdateFacts Facts;
    // The status lines of the run: the update log.
    std::vector<std::string> StatusLines;
    // The log file was written with StatusLines, at LogPath.
    bool LogWritten = false;
    std::string LogPath;
    // The signal number or StopToken::UserRequest that interrupted the run; 0 when none did.
    int InterruptedBy = 0;
    std::int64_t DurationMs = 0;
};

} // namespace quarzel
