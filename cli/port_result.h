#pragma once

#include "update/update_facts.h"
#include "update/update_outcome.h"
#include "update/update_result.h"

#include <string>
#include <vector>

namespace quarzel::cli
{

// The result of one port's update (or, with --repeat, of its last board plus the counts).
struct PortResult
{
    std::string Port;
    UpdateOutcome Outcome = UpdateOutcome::Failed;
    std::string Message;  // the line that says how it ended
    std::string Log;      // the update log's path; empty when none was written
    double Seconds = 0.0; // duration of the (last) run
    UpdateFacts Facts;
    int Succeeded = 0; // boards updated (--repeat)
    int Failed = 0;    // boards that failed or were interrupted (--repeat)
    bool Repeat = false;

    // With --repeat: no board failed; else: the run succeeded.
    bool Ok() const { return Repeat ? Failed == 0 : Outcome == UpdateOutcome::Succeeded; }
    // 0 for a success, 1 otherwise.
    int Exit() const { return Ok() ? 0 : 1; }

    // The line that says how a run ended: the success line, the interruption line, or its
    // failure's line (for a refusal, its box).
    static std::string FinalMessage(const UpdateResult& run);
};

} // namespace quarzel::cli
