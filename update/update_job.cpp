#include "update/update_job.h"

#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "platform/run_interruption.h"
#include "platform/serial_error.h"
#include "protocol/bootloader_session.h"
#include "tools/text_conversions.h"
#include "update/atomic_file.h"
#include "update/update_run.h"

#include <exception>

namespace quarzel
{

namespace
{

const std::string& T(MessageId id)
{
    return i18n::Text(id);
}

// Passes everything on and keeps the status lines of the run: they are the update log.
class StatusRecorder : public UpdateObserver
{
  public:
    StatusRecorder(UpdateObserver& inner, std::vector<std::string>& lines) : m_inner(inner), m_lines(lines) {}

    void PhaseStarted(UpdatePhase phase) override { m_inner.PhaseStarted(phase); }
    void StatusLine(const std::string& text) override
    {
        m_lines.push_back(text);
        m_inner.StatusLine(text);
    }
    void Information(const std::string& text, InfoKind kind, InfoShow show) override
    {
        m_inner.Information(text, kind, show);
    }
    void Notice(bool on, const std::string& text, unsigned intervalMs) override
    {
        m_inner.Notice(on, text, intervalMs);
    }
    Progress& UpdateProgress() override { return m_inner.UpdateProgress(); }
    Progress& ConnectProgress() override { return m_inner.ConnectProgress(); }
    Progress& WriteProgress() override { return m_inner.WriteProgress(); }
    Progress& VerifyProgress() override { return m_inner.VerifyProgress(); }
    void Finished(const UpdateResult& result) override { m_inner.Finished(result); }

  private:
    UpdateObserver& m_inner;
    std::vector<std::string>& m_lines;
};

std::string TwoDigits(std::int64_t value)
{
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// Who ended the run, as the interruption line names it.
std::string InterruptionName(int reason)
{
    return reason == StopToken::UserRequest ? T(msg::rsinterruptuser) : RunInterruption::SignalName(reason);
}

} // namespace

UpdateJob::UpdateJob(UpdateOptions options, MemoryBuffer& firmware, PortFactory createPort,
                     UpdateObserver& observer, UpdateDecisions& decisions, StopToken& stop, Clock& clock)
    : m_options(std::move(options)), m_firmware(firmware), m_createPort(std::move(createPort)),
      m_observer(observer), m_decisions(decisions), m_stop(stop), m_clock(clock)
{
}

std::string UpdateJob::FileNamePart(const std::string& path)
{
#ifdef _WIN32
    const auto slash = path.find_last_of("/\\:");
#else
    const auto slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string UpdateJob::LogFileName(const std::string& firmwareFilename)
{
    return firmwareFilename + "_UpdateLog.txt";
}

std::string UpdateJob::FormatDuration(std::int64_t ms)
{
    if (ms < 0)
        ms = 0;
    const std::int64_t seconds = ms / 1000;
    const std::string pattern = T(msg::rsformattime);
    std::string text;
    for (std::size_t i = 0; i < pattern.size();)
    {
        const std::string pair = pattern.substr(i, 2);
        if (pair == "hh")
            text += TwoDigits(seconds / 3600);
        else if (pair == "mm" || pair == "nn")
            text += TwoDigits(seconds / 60 % 60);
        else if (pair == "ss")
            text += TwoDigits(seconds % 60);
        else
        {
            text += pattern[i++];
            continue;
        }
        i += 2;
    }
    return text;
}

bool UpdateJob::Refuse(const std::string& text, InfoKind kind)
{
    m_observer.Information(text, kind, InfoShow::Box);
    m_refusal = UpdateOutcome::Refused;
    return false;
}

std::optional<UpdateJob::Refusal> UpdateJob::CheckOptions(const UpdateOptions& in)
{
    const std::string emptyLine = std::string(LineBreak) + std::string(LineBreak);
    if (in.AdvancedMode && !in.BaudRate)
        return Refusal{T(msg::rserrnobaudsel) + emptyLine + T(msg::rsidle), InfoKind::Information};
    if (in.Password.empty())
        return Refusal{T(msg::rserrnopassword) + std::string(LineBreak) + T(msg::rsinfonopassword),
                       InfoKind::Error};
    const UpdateOptions effective = EffectiveOptions(in);
    try
    {
        FirmwareKeyBytes(effective);
    }
    catch (const std::exception& e)
    {
        return Refusal{T(msg::rserrpasswordformat) + std::string(LineBreak) + e.what() + emptyLine +
                           T(msg::rsinfoconnectionimpossible),
                       InfoKind::Error};
    }
    if (!effective.ProgramWrite && !effective.ProgramVerify)
        return Refusal{T(msg::rsinfonotask) + emptyLine + T(msg::rsidle), InfoKind::Information};
    return std::nullopt;
}

bool UpdateJob::Prepare(const std::function<void()>& reloadFirmware)
{
    const UpdateOptions& in = m_options;
    const std::string emptyLine = std::string(LineBreak) + std::string(LineBreak);
    if (!in.ComPort && in.PortName.empty())
        return Refuse(T(msg::rserrnocomsel) + emptyLine + T(msg::rsidle), InfoKind::Information);
    if (const auto refusal = CheckOptions(in))
        return Refuse(refusal->Text, refusal->Kind);
    const UpdateOptions effective = EffectiveOptions(in);
    const std::string key = FirmwareKeyBytes(effective);
    if (effective.ReloadFile && reloadFirmware)
        reloadFirmware();
    if (!m_firmware.Loaded)
        return Refuse(T(msg::rsinfonofirmware) + emptyLine + T(msg::rsidle), InfoKind::Information);
    if (effective.ShowMessages() &&
        !m_decisions.Ask(UpdateQuestion::ConfirmStart,
                         T(msg::rswarningnodowngrade) + emptyLine + T(msg::rsconfirmstart)))
    {
        m_refusal = UpdateOutcome::Cancelled;
        return false;
    }
    m_effective = effective;
    m_firmwareKey = key;
    return true;
}

UpdateResult UpdateJob::Start(const std::function<void()>& reloadFirmware)
{
    if (!Prepare(reloadFirmware))
    {
        UpdateResult result;
        result.Outcome = m_refusal;
        return result;
    }
    return Run();
}

UpdateResult UpdateJob::Run()
{
    const UpdateOptions& in = m_effective;
    const std::int64_t startMs = m_clock.NowMs();
    bool success = false;
    UpdateResult result;
    StatusRecorder ui(m_observer, result.StatusLines);

    const std::string imageSize = FormatByteCount(m_firmware.UsedSize(), true);
    ui.Information(Format(msg::rslogupdatestart, {imageSize}), InfoKind::Warning, InfoShow::List);
    ui.StatusLine(Format(msg::rsinfoupdatestart, {FileNamePart(in.FirmwareFilename), imageSize}));

    std::unique_ptr<SerialPort> port;
    int interruptedBy = 0;
    std::string hint;
    try
    {
        port = m_createPort();
        BootloaderSession session(m_firmware, m_clock, &m_stop);
        UpdateRun run(ui, m_decisions, m_stop, m_clock, m_firmware, in.PackageModeActive, in.HintInBox);
        // The facts are kept whichever way the run ends.
        struct KeepFacts
        {
            UpdateRun& run;
            UpdateFacts& facts;
            std::string& hint;
            ~KeepFacts()
            {
                facts = run.Facts();
                hint = run.HintText();
            }
        } keep{run, result.Facts, hint};
        success = run.RunUpdate(*port, session, in, m_firmwareKey);
    }
    catch (const RunInterrupted& interrupted)
    {
        success = false;
        interruptedBy = interrupted.Signal;
    }
    catch (const std::exception& e)
    {
        success = false;
        const auto* portError = dynamic_cast<const SerialError*>(&e);
        const std::string description = !port ? std::string() : portError ? portError->text() : "OK";
        const std::string report = T(msg::rsexception) + std::string(LineBreak) + e.what() +
                                   std::string(LineBreak) + Format("(COM: %s)", {description});
        if (in.HintInBox && !hint.empty())
        {
            const std::string br(LineBreak);
            ui.Information(report, InfoKind::Error, InfoShow::List);
            ui.Information(report + br + br + hint, InfoKind::Error, InfoShow::Box);
        }
        else
            ui.Information(report, InfoKind::Error, InfoShow::ListAndBox);
        ui.Information(e.what(), InfoKind::Warning, InfoShow::List);
        ui.StatusLine(e.what());
    }
    if (port && port->IsOpen())
    {
        // A device that vanished must not keep the run going: close quietly whatever the port says.
        // The purge leaves nothing to wait for, so the closing drain needs no stop of its own.
        port->SetStopToken(nullptr);
        try
        {
            port->PurgeBuffers();
            port->DrainOutput();
        }
        catch (const SerialError&)
        {
            // Already reported or about to be; closing is what counts now.
        }
        port->ClosePort();
    }
    port.reset();

    ui.Notice(false, "", 500);
    ui.PhaseStarted(UpdatePhase::Ending);
    ui.ConnectProgress().SetPosition(0);
    ui.WriteProgress().SetPosition(0);
    ui.VerifyProgress().SetPosition(0);
    ui.UpdateProgress().SetPosition(0);

    result.DurationMs = m_clock.NowMs() - startMs;
    if (success)
    {
        ui.Information(T(msg::rslogupdatesuccess), InfoKind::Warning, InfoShow::List);
        const std::string duration = Format(msg::rslogduration, {FormatDuration(result.DurationMs)});
        ui.Information(duration, InfoKind::Warning, InfoShow::List);
        ui.StatusLine(duration);
        if (in.PackageModeActive || in.ShowMessages())
            ui.Information(T(msg::rslogupdatesuccess) + std::string(LineBreak) + duration,
                           InfoKind::Information, InfoShow::Box);
    }
    else if (interruptedBy != 0)
    {
        const std::string line = Format(msg::rsinfoupdateinterrupted, {InterruptionName(interruptedBy)});
        ui.StatusLine(line);
        ui.Information(line, InfoKind::Warning, InfoShow::List);
    }
    else
    {
        ui.StatusLine(T(msg::rsinfoupdatecancelled));
        ui.Information(T(msg::rslogupdatecancelled), InfoKind::Warning, InfoShow::List);
    }

    if (in.SaveLog)
    {
        result.LogPath = LogFileName(in.FirmwareFilename);
        try
        {
            WriteFileAtomically(result.LogPath, JoinLines(result.StatusLines));
            result.LogWritten = true;
        }
        catch (const std::exception& e)
        {
            ui.Information(T(msg::rserrfilesave) + std::string(LineBreak) + e.what(), InfoKind::Warning,
                           InfoShow::List);
        }
    }
    result.InterruptedBy = interruptedBy;
    if (interruptedBy != 0)
        result.Outcome = UpdateOutcome::Interrupted;
    else
        result.Outcome = success ? UpdateOutcome::Succeeded : UpdateOutcome::Failed;
    ui.Finished(result);
    return result;
}

} // namespace quarzel
