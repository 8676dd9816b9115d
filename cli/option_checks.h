#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace quarzel::cli
{

// Checks for option values with German words of our own: CLI11's are English and print limits
// such as 1.797693e+308 in full.

// A whole decimal number from low to high.
CLI::Validator WholeNumberIn(long long low, long long high);

// One of the rates of the baud-rate list.
CLI::Validator SelectableBaudRate();

// The message for a --port value that is neither a COM name (COM1..COM255) nor a device path.
std::string BadPortName(const std::string& name);

// CLI11's own usage errors (a missing command, argument or value, an unexpected argument, an option
// given twice or without the one it needs) in German; any other error's text as it is.
std::string GermanUsageError(const CLI::Error& error);

} // namespace quarzel::cli
