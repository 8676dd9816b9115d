/*
 * Carries out one update job without any user interface of its own, reporting to an observer and
 * asking its questions through a decisions object. Start calls Prepare, which settles the options,
 * checks them, reloads the firmware if wanted and asks for confirmation; a refusal ends there with
 * a result that says why. Otherwise Run creates the port, lets an UpdateRun do the transfer, and
 * gathers facts, failure, status lines and duration in one UpdateResult. The port is released
 * before the outcome is announced, and the log is written before the observer hears that the job
 * is finished.
 */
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
#include "update/update_texts.h"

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
    // Both references must outlive the recorder; in Run the list is the result's own StatusLines,
    // so the lines need no copying at the end.
    StatusRecorder(UpdateObserver& inner, std::vector<std::string>& lines) : m_inner(inner), m_lines(lines) {}

    void PhaseStarted(UpdatePhase phase) override
    {
        // Remembered so that an unexpected exception, which carries no phase, can be reported with
        // the one it struck in.
        m_phase = phase;
        m_inner.PhaseStarted(phase);
    }
    void StatusLine(const std::string& text) override
    {
        m_lines.push_back(text);
        m_inner.StatusLine(text);
    }
    void Information(const std::string& text, InfoKind kind) override { m_inner.Information(text, kind); }
    void Notice(UpdateNotice notice) override { m_inner.Notice(notice); }
    void Progress(UpdatePhase phase, std::int32_t done, std::int32_t total) override
    {
        m_inner.Progress(phase, done, total);
    }
    void OverallProgress(int step, int steps) override { m_inner.OverallProgress(step, steps); }
    void Note(UpdateNote note, std::int64_t durationMs) override { m_inner.Note(note, durationMs); }
    void Failed(const UpdateFailure& failure) override { m_inner.Failed(failure); }
    void Finished(const UpdateResult& result) override { m_inner.Finished(result); }

    // The phase the run is in.
    UpdatePhase Phase() const { return m_phase; }

  private:
    UpdateObserver& m_inner;
    std::vector<std::string>& m_lines;
    UpdatePhase m_phase = UpdatePhase::Opening;
};

// Pads 5 to "05" and leaves longer numbers whole, such as 120 hours.
std::string TwoDigits(std::int64_t value)
{
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// Leaves Phase at its default, Checking, which marks the failure as found before the run.
UpdateFailure Refused(FailureKind kind, const std::string& message = {})
{
    UpdateFailure failure;
    failure.Kind = kind;
    failure.Message = message;
    return failure;
}

} // namespace

// The options and the port factory are owned; the other arguments are kept by reference and must
// outlive the job.
UpdateJob::UpdateJob(UpdateOptions options, MemoryBuffer& firmware, PortFactory createPort,
                     UpdateObserver& observer, UpdateDecisions& decisions, StopToken& stop, Clock& clock)
    : m_options(std::move(options)), m_firmware(firmware), m_createPort(std::move(createPort)),
      m_observer(observer), m_decisions(decisions), m_stop(stop), m_clock(clock)
{
}

// "fw/main.hex" gives "main.hex"; a path without separator is returned unchanged.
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

// Works in whole seconds, so 61999 ms gives "00:01:01" with the pattern "hh:mm:ss". Negative spans
// count as zero, and characters that belong to no field are copied.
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

// Keeps the failure for the result that Start returns and tells the observer at once. Always
// false, so Prepare can return it directly.
bool UpdateJob::Refuse(const UpdateFailure& failure)
{
    m_refusal = UpdateOutcome::Refused;
    m_refusalFailure = failure;
    m_observer.Failed(failure);
    return false;
}

// Checks the options alone: the port choice, the loaded firmware and the confirmation are left to
// Prepare, and the observer is told nothing.
std::optional<UpdateFailure> UpdateJob::CheckOptions(const UpdateOptions& in)
{
    return Check(in, EffectiveOptions(in));
}

// Takes both forms of the options: a missing rate is looked for in those as given, while key,
// tasks and password format are judged as they will be used. The first problem found is the one
// returned.
std::optional<UpdateFailure> UpdateJob::Check(const UpdateOptions& in, const UpdateOptions& effective)
{
    if (in.AdvancedMode && !in.BaudRate)
        return Refused(FailureKind::NoBaudRate);
    if (in.Password.empty())
        return Refused(FailureKind::NoPassword);
    try
    {
        // Called only for its exception; the bytes are dropped here and computed again by Prepare.
        FirmwareKeyBytes(effective);
    }
    catch (const std::exception& e)
    {
        return Refused(FailureKind::BadKey, e.what());
    }
    if (!effective.ProgramWrite && !effective.ProgramVerify)
        return Refused(FailureKind::NoTask);
    // Found before any port is opened, not by the session once it is.
    if (const auto problem = BootloaderSession::PasswordProblem(effective.Password))
        return Refused(FailureKind::BadPassword, *problem);
    return std::nullopt;
}

// The order matters: options are checked before the firmware is reloaded, the buffer after it, and
// the user is asked last, when nothing else can refuse the job.
bool UpdateJob::Prepare(const std::function<void()>& reloadFirmware)
{
    const UpdateOptions& in = m_options;
    const std::string emptyLine = std::string(LineBreak) + std::string(LineBreak);
    // A refusal left from an earlier call must not show up in this result.
    m_refusalFailure.reset();
    if (!in.ComPort && in.PortName.empty())
        return Refuse(Refused(FailureKind::NoPort));
    // The options take effect here, once for the whole job.
    const UpdateOptions effective = EffectiveOptions(in);
    if (const auto refusal = Check(in, effective))
        return Refuse(*refusal);
    const std::string key = FirmwareKeyBytes(effective);
    // An empty function is allowed and means that the buffer is used as it stands.
    if (effective.ReloadFile && reloadFirmware)
        reloadFirmware();
    if (!m_firmware.Loaded)
        return Refuse(Refused(FailureKind::NoFirmware));
    if (effective.ShowMessages() &&
        !m_decisions.Ask(UpdateQuestion::ConfirmStart,
                         T(msg::rswarningnodowngrade) + emptyLine + T(msg::rsconfirmstart)))
    {
        // A No is not a failure: the observer's Failed is not called and the result carries no
        // failure.
        m_refusal = UpdateOutcome::Cancelled;
        return false;
    }
    // Run reads these two members, so they are set only once the job is certain to go ahead.
    m_effective = effective;
    m_firmwareKey = key;
    return true;
}

// When Prepare says no, the result holds only the outcome and its reason, and the observer's
// Finished is not called.
UpdateResult UpdateJob::Start(const std::function<void()>& reloadFirmware)
{
    if (!Prepare(reloadFirmware))
    {
        UpdateResult result;
        result.Outcome = m_refusal;
        result.Failure = m_refusalFailure;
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
    ui.Information(Format(msg::rslogupdatestart, {imageSize}), InfoKind::Warning);
    ui.StatusLine(Format(msg::rsinfoupdatestart, {FileNamePart(in.FirmwareFilename), imageSize}));

    std::unique_ptr<SerialPort> port;
    int interruptedBy = 0;
    std::string hint;
    try
    {
        port = m_createPort();
        UpdateRun run(ui, m_decisions, m_stop, m_clock, m_firmware, in.PackageModeActive);
        // The facts are kept whichever way the run ends.
        struct KeepFacts
        {
            UpdateRun& run;
            UpdateResult& result;
            std::string& hint;
            // Runs during unwinding, before the handlers below, so they find facts and hint filled
            // in. If the port factory throws, this object does not exist yet and both keep their
            // initial values.
            ~KeepFacts()
            {
                result.Facts = run.Facts();
                result.Failure = run.Failure();
                hint = run.HintText();
            }
        } keep{run, result, hint};
        success = run.RunUpdate(*port, in, m_firmwareKey);
    }
    catch (const RunInterrupted& interrupted)
    {
        success = false;
        interruptedBy = interrupted.Signal;
    }
    catch (const std::exception& e)
    {
        success = false;
        UpdateFailure failure;
        // Read now, because the recorder moves on to Ending further down.
        failure.Phase = ui.Phase();
        failure.Kind = FailureKind::Unexpected;
        failure.Message = e.what();
        failure.Hint = hint;
        failure.HintClass = result.Facts.Hint;
        // Only a failure of the port says something about the port.
        if (const auto* portError = dynamic_cast<const SerialError*>(&e))
            failure.PortError = portError->text();
        // Replaces whatever failure the run had noted itself, since the exception is what ended
        // it.
        result.Failure = failure;
        ui.Information(UpdateTexts::ExceptionReport(failure), InfoKind::Error);
        ui.Failed(failure);
        ui.Information(e.what(), InfoKind::Warning);
        ui.StatusLine(e.what());
    }
    if (port && port->IsOpen())
    {
        // A device that vanished must not keep the run going: close quietly whatever the port says.
        // The purge leaves nothing to wait for, so the closing drain needs no stop of its own.
        port->SetStopToken(nullptr);
        // Purge and drain may fail on a lost device; ClosePort stands after this block so that it
        // is reached all the same.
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

    ui.Notice(UpdateNotice::Off);
    ui.PhaseStarted(UpdatePhase::Ending);

    // Taken after the port is closed, once for both the text and the result, so the two agree.
    result.DurationMs = m_clock.NowMs() - startMs;
    if (success)
    {
        ui.Information(T(msg::rslogupdatesuccess), InfoKind::Warning);
        const std::string duration = UpdateTexts::DurationLine(result.DurationMs);
        ui.Information(duration, InfoKind::Warning);
        ui.StatusLine(duration);
        if (in.PackageModeActive || in.ShowMessages())
            ui.Note(UpdateNote::Succeeded, result.DurationMs);
    }
    else if (interruptedBy != 0)
    {
        // The facts go into the line too, so its wording can depend on how far the run got.
        const std::string line = UpdateTexts::InterruptionLine(interruptedBy, result.Facts);
        ui.StatusLine(line);
        ui.Information(line, InfoKind::Warning);
    }
    else
    {
        ui.StatusLine(T(msg::rsinfoupdatecancelled));
        ui.Information(T(msg::rslogupdatecancelled), InfoKind::Warning);
    }

    result.InterruptedBy = interruptedBy;
    if (interruptedBy != 0)
    {
        result.Outcome = UpdateOutcome::Interrupted;
        // The run may have noted a failure while it was being interrupted; an interrupted job
        // reports the signal instead.
        result.Failure.reset();
    }
    else
        result.Outcome = success ? UpdateOutcome::Succeeded : UpdateOutcome::Failed;
    // The log place, when set, sees the result with its outcome already decided. It may return an
    // empty path, and then no log is written.
    if (in.SaveLog)
        result.LogPath = m_logPlace ? m_logPlace(result) : LogFileName(in.FirmwareFilename);
    if (!result.LogPath.empty())
    {
        try
        {
            // LogPath stays set if this throws, so LogWritten is what tells whether the file was
            // written. The outcome is not affected.
            WriteFileAtomically(result.LogPath, JoinLines(result.StatusLines));
            result.LogWritten = true;
        }
        catch (const std::exception& e)
        {
            ui.Information(T(msg::rserrfilesave) + std::string(LineBreak) + e.what(), InfoKind::Warning);
        }
    }
    // Comes last, so the observer receives the same complete result that the caller gets, log
    // state included.
    ui.Finished(result);
    return result;
}

} // namespace quarzel
