#pragma once

#include "platform/serial_error.h"

#include <functional>
#include <optional>
#include <system_error>

namespace quarzel::test
{

// The code of the SerialError that call throws; none when it throws nothing.
inline std::optional<std::error_code> SerialErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const SerialError& e)
    {
        return e.code();
    }
    return std::nullopt;
}

} // namespace quarzel::test
