#pragma once

namespace quarzel
{

enum class UpdateOutcome
{
    Refused,   // a check before the run said no
    Cancelled, // the user answered No to the start question
    Succeeded,
    Failed,
    Interrupted, // a signal or the user's cancel ended the run; the port is released and the log says so
};

} // namespace quarzel
