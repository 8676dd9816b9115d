#pragma once

#include "protocol/progress.h"
#include "update/update_result.h"

#include <string>

namespace quarzel
{

// The weight of an information line.
enum class InfoKind
{
    Information,
    Warning,
    Error,
};

// Where an information line goes: the information list, a box the user confirms, or both.
enum class InfoShow
{
    List,
    Box,
    ListAndBox,
};

// The steps of a run, as far as the faces care.
enum class UpdatePhase
{
    Opening,     // opening and configuring the port
    Connecting,  // the notices and the connection attempts
    Configuring, // capabilities, revision, signature, sizes, CRC check
    Programming,
    Verifying,
    Finishing, // the CRC check after the transfer, the start of the new firmware
    Ending,    // the port is released; the result follows
};

// What an update job reports while it runs, in order, from the thread that runs it.
class UpdateObserver
{
  public:
    virtual ~UpdateObserver() = default;

    virtual void PhaseStarted(UpdatePhase phase) = 0;
    // A line (text may hold CR LF: several lines) of the status list.
    virtual void StatusLine(const std::string& text) = 0;
    // A line for the information list and/or a box. A box blocks the job until it is confirmed.
    virtual void Information(const std::string& text, InfoKind kind, InfoShow show) = 0;
    // The blinking notice; on false switches it off.
    virtual void Notice(bool on, const std::string& text, unsigned intervalMs) = 0;
    // The overall bar and the session's three bars; the job and the session move them.
    virtual Progress& UpdateProgress() = 0;
    virtual Progress& ConnectProgress() = 0;
    virtual Progress& WriteProgress() = 0;
    virtual Progress& VerifyProgress() = 0;
    // The last event of a run that started.
    virtual void Finished(const UpdateResult& result) = 0;
};

} // namespace quarzel
