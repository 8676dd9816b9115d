#include "cli/commands.h"

#include "application/disk_file_system.h"
#include "application/firmware_load.h"
#include "cli/display_text.h"
#include "cli/json_result_writer.h"
#include "cli/multi_port_runner.h"
#include "cli/option_checks.h"
#include "cli/port_result.h"
#include "cli/port_update_ui.h"
#include "cli/port_value.h"
#include "cli/prefixed_line_writer.h"
#include "cli/progress_board.h"
#include "cli/summary_table.h"
#include "cli/terminal_update_ui.h"
#include "cli/update_command_line.h"
#include "i18n/catalogue.h"
#include "i18n/format.h"
#include "platform/create_serial_port.h"
#include "platform/port_catalogue.h"
#include "platform/port_name.h"
#include "platform/run_interruption.h"
#include "protocol/bootloader_session.h"
#include "tools/memory_buffer.h"
#include "tools/port_lists.h"
#include "update/update_texts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace quarzel::cli
{
namespace
{

// The port names of the run, each --port value resolved in one place; --all-ports takes the port
// list as the window shows it. Two values that name the same device are refused.
std::vector<std::string> PortNames(const UpdateCommandLine& o)
{
    std::vector<std::string> names;
    if (o.allPorts)
    {
        const EntryList entries = PortEntries(ListPorts());
        if (entries.empty())
            throw CLI::ValidationError("--all-ports", i18n::Text(msg::rscomerrnoport));
        for (const ListEntry& entry : entries)
            names.push_back("COM" + std::to_string(entry.Value));
    }
    for (const std::string& value : o.ports)
        names.push_back(ResolvePortValue(value));
    // The same device under two spellings is one port named twice.
    std::set<std::string> seen;
    for (const std::string& name : names)
    {
        const auto port = PortName::Parse(name);
        if (!seen.insert(port ? port->Identity() : name).second)
            throw CLI::ValidationError("--port", Format(msg::rserrportrepeated, {name}));
    }
    return names;
}

void PrintJson(const std::vector<PortResult>& results, bool repeat)
{
    std::string text;
    for (const PortResult& result : results)
        text += JsonResultWriter::Line(result, repeat) + "\n";
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// The image, loaded once for every port (as the window's reload does, with its errors on
// stderr); not Loaded when the file did not load.
std::unique_ptr<MemoryBuffer> LoadFirmwareOnce(const std::string& firmwareName)
{
    auto firmware = std::make_unique<MemoryBuffer>(MaxMemorySize, true);
    const FirmwareLoad load = LoadFirmwareFile(DiskFileSystem(), firmwareName, *firmware);
    if (load.Result == FirmwareLoad::Outcome::Missing)
    {
        std::cerr << i18n::Text(msg::rserrloadfirmware) << '\n'
                  << load.Message << ": " << firmwareName << '\n';
        throw CLI::RuntimeError(ExitUsage);
    }
    if (load.Result == FirmwareLoad::Outcome::Failed)
        std::cerr << i18n::Text(msg::rserrloadfirmware) << '\n' << TerminalText(load.Message) << '\n';
    return firmware;
}

// The exit code of the command from its ports' results. With --repeat a signal is the way to end;
// the boards decide the code. A single run that its checks refused was given what cannot run.
int ExitCode(const std::vector<PortResult>& results, bool repeat)
{
    const int signal = RunInterruption::Pending();
    if (signal != 0 && !repeat)
        return RunInterruption::ExitCode(signal);
    if (std::all_of(results.begin(), results.end(), [](const PortResult& r) { return r.Ok(); }))
        return 0;
    if (!repeat && results.size() == 1 && results.front().Outcome == UpdateOutcome::Refused)
        return ExitUsage;
    return ExitFailed;
}

void RunUpdateCommand(const UpdateCommandLine& options)
{
    RunInterruption::Install();
    // With --json the results own stdout; what a person reads goes to stderr.
    std::FILE* out = options.json ? stderr : stdout;
    std::vector<std::string> ports = PortNames(options);
    // Several ports, or one with --repeat: the factory's output, one line or row per port.
    const bool factory = ports.size() > 1 || options.repeat;
    std::string firmwareName;
    const UpdateOptions input = BuildOptions(
        options, factory || ports.empty() ? std::string() : ports.front(), factory, firmwareName, out);
    if (ports.empty() && input.ComPort)
        ports.push_back("COM" + std::to_string(*input.ComPort));
    if (ports.empty())
        throw CLI::ValidationError("--port", i18n::Text(msg::rserrnocomsel));

    // What no port can change is bad usage, found before any port is opened or the file is read.
    if (const auto refusal = UpdateJob::CheckOptions(input))
    {
        std::fputs(("*** " + TerminalText(UpdateTexts::FailureBox(*refusal, false)) + "\n").c_str(), stderr);
        throw CLI::RuntimeError(ExitUsage);
    }

    std::unique_ptr<MemoryBuffer> firmware = LoadFirmwareOnce(firmwareName);
    // A signal while the file loaded ends the command before any port, each with its result.
    if (const int signal = RunInterruption::Pending())
    {
        std::vector<PortResult> results(ports.size());
        for (std::size_t i = 0; i < ports.size(); ++i)
        {
            results[i].Port = ports[i];
            results[i].Repeat = options.repeat;
            results[i].Outcome = UpdateOutcome::Interrupted;
            results[i].Message = Format(msg::rsinterruptedbeforerun, {RunInterruption::SignalName(signal)});
        }
        std::fputs((results.front().Message + "\n").c_str(), stderr);
        if (options.json)
            PrintJson(results, options.repeat);
        throw CLI::RuntimeError(RunInterruption::ExitCode(signal));
    }
    if (!firmware->Loaded)
        throw CLI::RuntimeError(ExitUsage);
    std::unique_ptr<PortReporter> board;
    MultiPortRunner::UiFactory makeUi;
    if (factory)
    {
        if (ProgressBoard::Usable(out))
            board = std::make_unique<ProgressBoard>(out, ports);
        else
            board = std::make_unique<PrefixedLineWriter>(out, ports);
        makeUi = [&board, repeat = options.repeat](std::size_t port)
        {
            auto ui = std::make_unique<PortUpdateUi>(*board, port);
            ui->HoldUntilConnected(repeat);
            return std::unique_ptr<PortUi>(std::move(ui));
        };
    }
    else
    {
        const bool terminal = isatty(fileno(out)) != 0;
        makeUi = [&firmwareName, terminal, out](std::size_t)
        { return std::unique_ptr<PortUi>(std::make_unique<TerminalUpdateUi>(firmwareName, terminal, out)); };
    }
    MultiPortRunner runner(*firmware, makeUi, [] { return CreateSerialPort(); });
    const std::vector<PortResult> results = runner.Run(ports, input, options.repeat);
    if (board)
    {
        board->Close();
        std::fputs(("\n" + SummaryTable::Text(results, options.repeat)).c_str(), out);
        std::fflush(out);
    }
    if (options.json)
        PrintJson(results, options.repeat);
    if (const int code = ExitCode(results, options.repeat))
        throw CLI::RuntimeError(code);
}

} // namespace

void AddUpdateCommand(CLI::App& app)
{
    auto o = std::make_shared<UpdateCommandLine>();
    CLI::App* cmd = app.add_subcommand("update", msg::rshelpupdate.name);
    o->Register(*cmd);
    cmd->callback([o] { RunUpdateCommand(*o); });
}

} // namespace quarzel::cli
