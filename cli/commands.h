#pragma once

#include <CLI/CLI.hpp>

namespace quarzel::cli
{

inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;
// quarzel-cli package: each input it refuses has its code.
inline constexpr int ExitPackageFirmware = 3;  // the firmware file is missing or does not load
inline constexpr int ExitPackageNoProgram = 4; // the program folder holds no quarzel.exe
inline constexpr int ExitPackageExists = 5;    // the zip exists (no --force)

// Every sub-command lives in its own file and registers itself on the app with one of these.
// Its callback reports a failure by throwing quarzel::Exception (the message goes to stderr,
// exit code 1), bad usage or input by throwing CLI::ValidationError (exit code 2), or any other
// outcome by throwing CLI::RuntimeError(code) after printing what it has to say.
void AddCheckCommand(CLI::App& app);
void AddMessagesCommand(CLI::App& app);
void AddUpdateCommand(CLI::App& app);
void AddPortsCommand(CLI::App& app);
void AddPackageCommand(CLI::App& app);

} // namespace quarzel::cli
