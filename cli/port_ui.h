#pragma once

#include "cli/port_result.h"
#include "update/update_decisions.h"
#include "update/update_observer.h"

#include <string>

namespace quarzel::cli
{

// The output of one port's runs in MultiPortRunner: the job's events and questions, and what the
// runner itself has to say about the port.
class PortUi : public UpdateObserver, public UpdateDecisions
{
  public:
    // A line of the runner's own (the log's name is taken, waiting for the next board).
    virtual void RunnerLine(const std::string& text) = 0;
    // The port's run (or with --repeat: one board) ended and its log is written.
    virtual void PortFinished(const PortResult& result) = 0;
    // Forgets what the last run showed before the next one starts.
    virtual void Discard() = 0;
    // Shows what was held back while waiting for a board: the run failed for another reason.
    virtual void ShowHeld() = 0;
};

} // namespace quarzel::cli
