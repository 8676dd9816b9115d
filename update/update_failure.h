#pragma once

#include "platform/connection_hint.h"
#include "update/failure_kind.h"
#include "update/update_phase.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quarzel
{

// What ended a job that failed or was refused, for the faces to word as they show it.
struct UpdateFailure
{
    UpdatePhase Phase = UpdatePhase::Checking;
    FailureKind Kind = FailureKind::Unexpected;
    // The system's German message, as the failure itself says it (empty for the checks that need
    // no words of their own).
    std::string Message;
    // The "Hinweis" that explains the failure (a connection's, a port's, or that the device went
    // away); empty when there is none.
    std::string Hint;
    ConnectionHint HintClass = ConnectionHint::None;
    // Where a transfer stopped.
    std::optional<std::int32_t> Address;
    // For an unexpected failure that came from the port: the port's description of it.
    std::string PortError;

    bool operator==(const UpdateFailure&) const = default;
};

} // namespace quarzel
