#include "cli/multi_port_runner.h"

#include "cli/port_update_ui.h"
#include "cli/port_value.h"
#include "i18n/catalogue.h"
#include "i18n/format.h"
#include "platform/clock.h"
#include "platform/file_claim.h"
#include "platform/run_interruption.h"
#include "update/atomic_file.h"

#include <exception>
#include <thread>

namespace quarzel::cli
{
namespace
{

// How long a port waiting for its next board pauses between two tries.
constexpr int WaitForBoardMs = 1000;

// A pause that a signal cuts short.
void PauseUnlessInterrupted(int ms)
{
    const std::int64_t end = SystemClock().NowMs() + ms;
    while (RunInterruption::Pending() == 0 && SystemClock().NowMs() < end)
        SystemClock().SleepMs(50);
}

} // namespace

MultiPortRunner::MultiPortRunner(MemoryBuffer& firmware, PortReporter& reporter,
                                 UpdateJob::PortFactory createPort)
    : m_firmware(firmware), m_reporter(reporter), m_createPort(std::move(createPort))
{
}

std::string MultiPortRunner::LogFileName(const std::string& firmwareFilename, const std::string& port,
                                         bool several)
{
    if (!several)
        return UpdateJob::LogFileName(firmwareFilename);
    return firmwareFilename + "_" + PortFileNamePart(port) + "_UpdateLog.txt";
}

std::vector<PortResult> MultiPortRunner::Run(const std::vector<std::string>& ports,
                                             const UpdateControlInput& input, bool repeat)
{
    std::vector<PortResult> results(ports.size());
    std::vector<std::thread> threads;
    threads.reserve(ports.size());
    const bool several = ports.size() > 1;
    for (std::size_t i = 0; i < ports.size(); ++i)
        threads.emplace_back([this, &results, &ports, &input, i, repeat, several]
                             { results[i] = RunPort(i, ports[i], input, repeat, several); });
    for (std::thread& thread : threads)
        thread.join();
    m_reporter.Close();
    return results;
}

PortResult MultiPortRunner::RunPort(std::size_t index, const std::string& port, UpdateControlInput input,
                                    bool repeat, bool several)
{
    PortResult result;
    result.Port = port;
    result.Repeat = repeat;
    try
    {
        const PortTarget target = PortTargetOf(port);
        input.ComPort = target.ComPort;
        input.PortName = target.PortName;
    }
    catch (const std::exception& e)
    {
        result.Message = e.what();
        m_reporter.Finished(index, result);
        return result;
    }
    // The image is loaded once for all ports; a reload here would change it under the others.
    input.ReloadFile = false;
    // This runner writes the log itself: only while it holds the claim on its name, and with
    // --repeat only for a board that answered.
    bool saveLog = input.SaveLog;
    input.SaveLog = false;
    const std::string logName = LogFileName(input.FirmwareFilename, port, several);
    FileClaim claim;
    const ClaimResult claimed = saveLog ? claim.TryClaim(logName) : ClaimResult::Claimed;
    // A lock file that cannot be made is no other run: the log cannot be written, the update runs.
    std::string logTrouble;
    if (claimed == ClaimResult::Failed)
    {
        saveLog = false;
        logTrouble = i18n::Text(msg::rserrfilesave) + std::string(LineBreak) + claim.FailureText();
    }
    if (claimed == ClaimResult::HeldByOther)
    {
        result.Message = Format(msg::rserrlogclaimed, {logName});
        m_reporter.Line(index, result.Message);
        m_reporter.Finished(index, result);
        return result;
    }

    PortUpdateUi ui(m_reporter, index, m_firmware.UsedSize());
    ui.HoldUntilConnected(repeat);
    if (!logTrouble.empty())
        ui.Information(logTrouble, InfoKind::Warning, InfoShow::List);
    StopToken stop;
    bool waiting = false;
    bool boardSeen = false;
    while (RunInterruption::Pending() == 0)
    {
        const std::int64_t startMs = SystemClock().NowMs();
        // The image is loaded once before the threads start: nothing to reload.
        UpdateJob job(input, m_firmware, m_createPort, ui, ui, stop);
        UpdateResult run;
        run.Outcome = UpdateOutcome::Failed;
        try
        {
            run = job.Start({});
        }
        catch (const std::exception& e)
        {
            ui.Information(e.what(), InfoKind::Error, InfoShow::List);
        }
        const UpdateOutcome outcome = run.Outcome;
        const double seconds = (SystemClock().NowMs() - startMs) / 1000.0;
        if (repeat && outcome == UpdateOutcome::Failed && !run.Facts.Connected)
        {
            // No board on the line (or the port is gone while the next one is plugged in).
            ui.Discard();
            if (!waiting)
                m_reporter.Line(index, i18n::Text(msg::rsrepeatwaiting));
            waiting = true;
            PauseUnlessInterrupted(WaitForBoardMs);
            continue;
        }
        waiting = false;
        boardSeen = true;
        result.Outcome = outcome;
        result.Facts = run.Facts;
        result.Seconds = seconds;
        result.Message = PortResult::FinalMessage(outcome, run.StatusLines, ui.LastBoxText());
        if (saveLog && !run.StatusLines.empty())
        {
            try
            {
                WriteFileAtomically(logName, JoinLines(run.StatusLines));
                result.Log = logName;
            }
            catch (const std::exception& e)
            {
                ui.Information(i18n::Text(msg::rserrfilesave) + std::string(LineBreak) + e.what(),
                               InfoKind::Warning, InfoShow::List);
            }
        }
        if (repeat && outcome == UpdateOutcome::Succeeded)
            ++result.Succeeded;
        else if (repeat)
            ++result.Failed;
        m_reporter.Finished(index, result);
        if (!repeat || outcome == UpdateOutcome::Interrupted || outcome == UpdateOutcome::Refused)
            break;
        ui.Discard();
        m_reporter.Line(index, i18n::Text(msg::rsrepeatwaiting));
        waiting = true;
    }
    if (repeat && !boardSeen)
        result.Message = i18n::Text(msg::rsrepeatwaiting);
    if (!repeat && RunInterruption::Pending() != 0 && result.Message.empty())
    {
        // The signal came before this port's run began.
        result.Outcome = UpdateOutcome::Interrupted;
        result.Message =
            Format(msg::rsinfoupdateinterrupted, {RunInterruption::SignalName(RunInterruption::Pending())});
    }
    return result;
}

} // namespace quarzel::cli
