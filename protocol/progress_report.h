#pragma once

#include <cstdint>
#include <functional>

namespace quarzel
{

// How far a step of the session is: done of total, in attempts while connecting and in image bytes
// while transferring (programming counts only what the device acknowledged). May be empty.
using ProgressReport = std::function<void(std::int32_t done, std::int32_t total)>;

} // namespace quarzel
