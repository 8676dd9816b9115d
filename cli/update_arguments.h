#pragma once

#include "update/update_options.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace quarzel::cli
{

// What `quarzel-cli update` was given on its command line.
struct UpdateArguments
{
    std::string firmware;
    std::vector<std::string> ports;
    bool allPorts = false;
    bool json = false;
    bool repeat = false;
    std::optional<int> baud;
    std::optional<std::string> password;
    std::optional<int> tries;
    bool oneWire = false;
    bool noDtr = false;
    bool invert = false;
    std::optional<std::string> key;
    bool keyHex = false;
    bool keyEveryTenth = false;
    bool noProgram = false;
    bool noVerify = false;
    bool noStart = false;
    bool noLog = false;
    std::string settings;
};

// The options of the run from the settings file (--settings), the flags over them. port: the
// resolved port of a single-port run; empty when the ports are set per run (factory mode) or come
// from the settings. firmware: set to the firmware file's name. Notes on the file go to out as
// "[Info]" lines; what cannot run throws CLI::ValidationError.
UpdateOptions BuildOptions(const UpdateArguments& o, const std::string& port, bool portsPerRun,
                           std::string& firmware, std::FILE* out);

} // namespace quarzel::cli
