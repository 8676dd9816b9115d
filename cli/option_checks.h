#pragma once

#include "update/option_rule.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace quarzel::cli
{

// Checks for option values with words of our own from the catalogue: CLI11's are English and print
// limits such as 1.797693e+308 in full. Where the values are few, the description names them and
// the help shows them after the option's type name.

// A whole decimal number from low to high.
CLI::Validator WholeNumberIn(long long low, long long high);

// A whole decimal number that the option's rule takes (OptionRule::Take), else the rule's refusal.
CLI::Validator RuleValue(const OptionRule& rule);

// One of the languages the program ships ("de", "en").
CLI::Validator ProgramLanguage();

// The message for a --port value that is neither a COM name (COM1..COM255) nor a device path.
std::string BadPortName(const std::string& name);

// CLI11's usage errors in the language of the run, built from the kind of error and what the parsed
// command line holds (never from CLI11's English text): a missing command, argument or value, an
// unexpected argument, an option given twice or without the one it needs. args: the command line
// without the program name, as parsed. A validation error is the option's name and our own text.
std::string UsageError(const CLI::App& app, const CLI::Error& error, const std::vector<std::string>& args);

} // namespace quarzel::cli
