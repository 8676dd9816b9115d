#pragma once

#include "cli/port_result.h"

#include <string>
#include <vector>

namespace quarzel::cli
{

// The table after a multi-port run: port, result, bytes, time, message (with --repeat also the
// boards that succeeded and failed), columns aligned, one line per port.
class SummaryTable
{
  public:
    static std::string Text(const std::vector<PortResult>& results, bool repeat);
};

} // namespace quarzel::cli
