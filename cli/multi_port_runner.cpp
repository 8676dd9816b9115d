#include "cli/multi_port_runner.h"

#include "cli/port_value.h"
#include "i18n/catalogue.h"
#include "i18n/format.h"
#include "platform/clock.h"
#include "platform/file_claim.h"
#include "platform/run_interruption.h"
#include "update/update_texts.h"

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

// With --repeat, whether a failed run only found no board to update: no bootloader answered on
// the opened port, or (once a board was seen) the port went away with its board. Any other
// failure, such as a port held by another program or not a serial port at all, is a failure of
// the round.
bool WaitsForBoard(const UpdateResult& run, bool boardSeen)
{
    if (run.Outcome != UpdateOutcome::Failed || run.Facts.Connected)
        return false;
    const bool gone = run.Facts.PortMissing || run.Facts.Hint == ConnectionHint::ConnectionLost;
    if (boardSeen && gone)
        return true;
    return run.Facts.PortOpened && run.Facts.Hint != ConnectionHint::ConnectionLost;
}

} // namespace

MultiPortRunner::MultiPortRunner(MemoryBuffer& firmware, UiFactory makeUi, UpdateJob::PortFactory createPort,
                                 ThreadStarter startThread)
    : m_firmware(firmware), m_makeUi(std::move(makeUi)), m_createPort(std::move(createPort)),
      m_startThread(std::move(startThread))
{
}

std::thread MultiPortRunner::StartThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}

std::string MultiPortRunner::LogFileName(const std::string& firmwareFilename, const std::string& portPart)
{
    if (portPart.empty())
        return UpdateJob::LogFileName(firmwareFilename);
    return firmwareFilename + "_" + portPart + "_UpdateLog.txt";
}

std::vector<PortResult> MultiPortRunner::Run(const std::vector<std::string>& ports,
                                             const UpdateOptions& input, bool repeat)
{
    std::vector<PortResult> results(ports.size());
    std::vector<std::thread> threads;
    threads.reserve(ports.size());
    // Several ports: each log carries its port's name.
    std::vector<std::string> logParts(ports.size());
    if (ports.size() > 1)
        logParts = PortFileNameParts(ports);
    for (std::size_t i = 0; i < ports.size(); ++i)
    {
        try
        {
            threads.push_back(
                m_startThread([this, &results, &ports, &logParts, &input, i, repeat]
                              { results[i] = RunPort(i, ports[i], logParts[i], input, repeat); }));
        }
        catch (const std::exception& e)
        {
            // Nothing of this port was touched: no claim, no open port.
            PortResult& result = results[i];
            result.Port = ports[i];
            result.Repeat = repeat;
            result.Message = Format(msg::rserrthreadstart, {std::string(e.what())});
            if (repeat)
                result.Failed = 1;
            const std::unique_ptr<PortUi> ui = m_makeUi(i);
            ui->RunnerLine(result.Message);
            ui->PortFinished(result);
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

PortResult MultiPortRunner::RunPort(std::size_t index, const std::string& port, const std::string& logPart,
                                    UpdateOptions input, bool repeat)
{
    PortResult result;
    result.Port = port;
    result.Repeat = repeat;
    const std::unique_ptr<PortUi> ui = m_makeUi(index);
    try
    {
        const PortTarget target = PortTargetOf(port);
        input.ComPort = target.ComPort;
        input.PortName = target.PortName;
    }
    catch (const std::exception& e)
    {
        result.Message = e.what();
        ui->PortFinished(result);
        return result;
    }
    // The image is loaded once for all ports; a reload here would change it under the others.
    input.ReloadFile = false;
    // The log goes to the name this runner claimed, and with --repeat only for a board that answered.
    bool saveLog = input.SaveLog;
    const std::string logName = LogFileName(input.FirmwareFilename, logPart);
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
        ui->RunnerLine(result.Message);
        ui->PortFinished(result);
        return result;
    }

    if (!logTrouble.empty())
        ui->Information(logTrouble, InfoKind::Warning);
    StopToken stop;
    bool waiting = false;
    bool boardSeen = false; // a bootloader answered on this port
    bool counted = false;   // a round ended other than by waiting
    while (RunInterruption::Pending() == 0)
    {
        const std::int64_t startMs = SystemClock().NowMs();
        // The image is loaded once before the threads start: nothing to reload.
        UpdateJob job(input, m_firmware, m_createPort, *ui, *ui, stop);
        job.SetLogPlace(
            [&](const UpdateResult& ended)
            { return saveLog && !(repeat && WaitsForBoard(ended, boardSeen)) ? logName : std::string(); });
        UpdateResult run;
        run.Outcome = UpdateOutcome::Failed;
        try
        {
            run = job.Start({});
        }
        catch (const std::exception& e)
        {
            ui->Information(e.what(), InfoKind::Error);
        }
        const UpdateOutcome outcome = run.Outcome;
        const double seconds = (SystemClock().NowMs() - startMs) / 1000.0;
        if (repeat && WaitsForBoard(run, boardSeen))
        {
            ui->Discard();
            if (!waiting)
                ui->RunnerLine(i18n::Text(msg::rsrepeatwaiting));
            waiting = true;
            PauseUnlessInterrupted(WaitForBoardMs);
            continue;
        }
        waiting = false;
        boardSeen = boardSeen || run.Facts.Connected;
        counted = true;
        ui->ShowHeld();
        result.Outcome = outcome;
        result.Facts = run.Facts;
        result.Seconds = seconds;
        result.Message = PortResult::FinalMessage(run);
        if (run.LogWritten)
            result.Log = run.LogPath;
        if (repeat && outcome == UpdateOutcome::Succeeded)
            ++result.Succeeded;
        else if (repeat)
            ++result.Failed;
        ui->PortFinished(result);
        // A port that cannot be used stays so: its failure ends the port's rounds.
        const bool portFailed = !run.Facts.PortOpened;
        if (!repeat || portFailed || outcome == UpdateOutcome::Interrupted ||
            outcome == UpdateOutcome::Refused)
            break;
        ui->Discard();
        ui->RunnerLine(i18n::Text(msg::rsrepeatwaiting));
        waiting = true;
    }
    if (repeat && !counted)
        result.Message = i18n::Text(msg::rsrepeatwaiting);
    if (!repeat && RunInterruption::Pending() != 0 && result.Message.empty())
    {
        // The signal came before this port's run began.
        result.Outcome = UpdateOutcome::Interrupted;
        result.Message = UpdateTexts::InterruptionLine(RunInterruption::Pending(), UpdateFacts());
    }
    return result;
}

} // namespace quarzel::cli
