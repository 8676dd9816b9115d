#pragma once

#include "update/info_kind.h"
#include "update/update_failure.h"
#include "update/update_note.h"
#include "update/update_notice.h"
#include "update/update_phase.h"
#include "update/update_result.h"

#include <cstdint>
#include <string>

namespace quarzel
{

// What an update job reports while it runs, in order, from the thread that runs it: values, not
// widgets. Each face chooses its own bars, boxes and words.
class UpdateObserver
{
  public:
    virtual ~UpdateObserver() = default;

    virtual void PhaseStarted(UpdatePhase phase) = 0;
    // A line (text may hold CR LF: several lines) of the status list: the update log.
    virtual void StatusLine(const std::string& text) = 0;
    // A line of the information list.
    virtual void Information(const std::string& text, InfoKind kind) = 0;
    virtual void Notice(UpdateNotice notice) = 0;
    // How far the phase is, in its unit: attempts while connecting, image bytes while programming
    // and verifying.
    virtual void Progress(UpdatePhase phase, std::int32_t done, std::int32_t total) = 0;
    // The overall step of the run, of the steps it still plans (a step left out lowers steps).
    virtual void OverallProgress(int step, int steps) = 0;
    // Something for the user to note; the job goes on once the face returns (the window returns
    // when its box is confirmed). durationMs: the run's duration, for UpdateNote::Succeeded.
    virtual void Note(UpdateNote note, std::int64_t durationMs) = 0;
    // Why the job ends without success, as soon as it is known (the checks' refusal, or the step
    // that failed); the job goes on once the face returns. The result carries it again.
    virtual void Failed(const UpdateFailure& failure) = 0;
    // The last event of a run that started.
    virtual void Finished(const UpdateResult& result) = 0;
};

} // namespace quarzel
