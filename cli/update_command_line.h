#pragma once

#include "cli/option_flags.h"
#include "update/update_options.h"

#include <cstdio>
#include <string>
#include <vector>

namespace quarzel::cli
{

// What `quarzel-cli update` was given on its command line: the options of the command itself, and
// the flags of the option table.
struct UpdateCommandLine
{
    std::string firmware;
    std::vector<std::string> ports;
    bool allPorts = false;
    bool json = false;
    bool repeat = false;
    std::string settings;
    OptionFlags flags;

    // Adds the command's options, the table's flags among them, to the command.
    void Register(CLI::App& command);
};

// The options of the run from the settings file (--settings), the flags over them. port: the
// resolved port of a single-port run; empty when the ports are set per run (factory mode) or come
// from the settings. firmware: set to the firmware file's name. Notes on the file go to out as
// "[Info]" lines; what cannot run throws CLI::ValidationError.
UpdateOptions BuildOptions(const UpdateCommandLine& o, const std::string& port, bool portsPerRun,
                           std::string& firmware, std::FILE* out);

} // namespace quarzel::cli
