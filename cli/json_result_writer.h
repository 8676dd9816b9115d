#pragma once

#include "cli/port_result.h"

#include <string>

namespace quarzel::cli
{

// --json: one object per port on a line of its own. Every field is built in Line, so a new one
// goes there and nowhere else.
class JsonResultWriter
{
  public:
    // The object without a line break; strings are escaped as JSON demands (UTF-8 kept).
    static std::string Line(const PortResult& result, bool repeat);

    static std::string Quote(const std::string& text);
};

} // namespace quarzel::cli
