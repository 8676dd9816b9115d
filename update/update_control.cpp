/*
 * Carries a start request from its input values to a finished device update and its saved log.
 * Start goes through the refusal checks, turns the inputs into a settings record with
 * BuildSettings, asks for confirmation and only then hands over to Run. Run brackets the work with
 * the host's EnterBusy and LeaveBusy, creates a port and a session, and turns exceptions from the
 * run into a reported result. During the run the UI is wrapped in a recorder that copies the
 * status lines, which become the log file, and that lets a pending signal end the run at a pause.
 */
#include "update/update_control.h"

#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "platform/run_interruption.h"
#include "platform/serial_error.h"
#include "protocol/bootloader_routines.h"
#include "tools/text_conversions.h"
#include "update/atomic_file.h"
#include "update/settings_file.h"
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

// Passes everything on and keeps the status lines of the run: they are the update log. While the
// run goes on, a pending signal leaves it at its next pause (RunInterrupted).
class StatusRecorder : public UpdateUi
{
  public:
    // Holds references only, so the inner UI and the line list must outlive the recorder.
    StatusRecorder(UpdateUi& inner, std::vector<std::string>& lines) : m_inner(inner), m_lines(lines) {}

    // Not recorded: log messages reach the inner UI alone, and only text given to AddStatus ends
    // up in the update log file.
    void LogMessage(const std::string& text, bool showDialog, bool addToLog, int dialogFlags) override
    {
        m_inner.LogMessage(text, showDialog, addToLog, dialogFlags);
    }
    void AddStatus(const std::string& text) override
    {
        // Stored before it is passed on, so the line is kept even if the inner UI throws.
        m_lines.push_back(text);
        m_inner.AddStatus(text);
    }
    void ShowFlashNotice(bool visible, const std::string& text, unsigned intervalMs) override
    {
        m_inner.ShowFlashNotice(visible, text, intervalMs);
    }
    int MessageBox(const std::string& text, const std::string& caption, int flags) override
    {
        return m_inner.MessageBox(text, caption, flags);
    }
    // Checked on both sides of the wait: a signal already pending does not sit out the delay, and
    // one that arrives during it is noticed right after.
    void DelayWithMessages(int ms) override
    {
        StopIfInterrupted();
        m_inner.DelayWithMessages(ms);
        StopIfInterrupted();
    }
    void ProcessMessages() override
    {
        m_inner.ProcessMessages();
        StopIfInterrupted();
    }
    // Called once the port is released. From then on a pause no longer throws, because the closing
    // steps of Run have no handler for RunInterrupted and must reach the log.
    void EndInterruptible() { m_interruptible = false; }
    Progress& UpdateProgress() override { return m_inner.UpdateProgress(); }
    Progress& ConnectProgress() override { return m_inner.ConnectProgress(); }
    Progress& WriteProgress() override { return m_inner.WriteProgress(); }
    Progress& VerifyProgress() override { return m_inner.VerifyProgress(); }

  private:
    void StopIfInterrupted()
    {
        if (m_interruptible)
            RunInterruption::ThrowIfPending();
    }

    UpdateUi& m_inner;
    std::vector<std::string>& m_lines;
    bool m_interruptible = true;
};

// The part after the last separator: "fw/main.hex" gives "main.hex", a path without separator
// comes back whole, and one that ends in a separator gives an empty text.
std::string FileNamePart(const std::string& path)
{
#ifdef _WIN32
    // The colon counts too, so the drive-relative "C:main.hex" gives "main.hex".
    const auto slash = path.find_last_of("/\\:");
#else
    const auto slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Pads but never cuts: 7 becomes "07", while 123 stays "123", so a duration of 100 hours or more
// keeps its digits.
std::string TwoDigits(std::int64_t value)
{
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

} // namespace

// The UI, host, firmware buffer and clock are kept by reference and must outlive this object; the
// port factory is owned.
UpdateControl::UpdateControl(UpdateUi& ui, UpdateControlHost& host, TMemoryBuffer& firmware,
                             PortFactory createPort, Clock& clock)
    : m_ui(ui), m_host(host), m_firmware(firmware), m_createPort(std::move(createPort)), m_clock(clock)
{
}

// Outside advanced mode the option controls are ignored in favour of fixed defaults, whatever they
// hold; only the port is taken from the input in both modes.
TUpdateSettings UpdateControl::BuildSettings(const UpdateControlInput& in)
{
    TUpdateSettings s;
    if (in.AdvancedMode)
    {
        s.ProgramWrite = in.ProgramWrite;
        s.ProgramVerify = in.ProgramVerify;
        s.ProgramStart = in.ProgramStart;
        s.ShowMessages = !in.HideMessages;
        s.ReloadFile = in.ReloadFile;
        s.DetectOneWire = in.DetectOneWire;
        s.ToggleDTR = in.ToggleDTR;
        s.InvertCom = in.InvertCom;
        s.SaveLog = in.SaveLog;
        s.ConnectTries = ConnectTriesFromText(in.ConnectTries);
        // A missing, zero or negative rate falls back to the default. Start has already refused a
        // missing one in advanced mode, so that case concerns direct callers.
        s.BaudRate = in.BaudRate && *in.BaudRate > 0 ? *in.BaudRate : DefaultBaudRate;
        // FirmwareKeyOnce counts only while the key is enabled; a disabled key gives fkNone
        // whichever of the two choices is set.
        if (in.FirmwareKeyEnabled && in.FirmwareKeyOnce)
            s.FirmwareKeyMode = fkOnce;
        else if (in.FirmwareKeyEnabled)
            s.FirmwareKeyMode = fkEveryTenth;
        else
            s.FirmwareKeyMode = fkNone;
    }
    else
    {
        s.ProgramWrite = s.ProgramVerify = s.ProgramStart = s.ShowMessages = s.ReloadFile = s.SaveLog = true;
        s.DetectOneWire = DefaultDetectOneWire;
        s.ToggleDTR = DefaultToggleDTR;
        s.ConnectTries = DefaultConnectTries;
        s.BaudRate = DefaultBaudRate;
        s.InvertCom = false;
        s.FirmwareKeyMode = fkNone;
    }
    // 0 stands for no number, as when the port is given by PortName alone.
    s.ComPort = in.ComPort.value_or(0);
    // The key stays empty when the mode is fkNone or the parse mode is neither "ASCII" nor "HEX".
    // Hexadecimal text is therefore converted, and can throw, only when the key is in use.
    s.FirmwareKey.clear();
    if (s.FirmwareKeyMode != fkNone && in.FirmwareKeyParseMode == "ASCII")
        s.FirmwareKey = in.FirmwareKeyText;
    else if (s.FirmwareKeyMode != fkNone && in.FirmwareKeyParseMode == "HEX")
        s.FirmwareKey = HexKeyToText(in.FirmwareKeyText);
    return s;
}

// Appends to the full path and keeps the extension: "fw/main.hex" gives
// "fw/main.hex_UpdateLog.txt", next to the firmware file.
std::string UpdateControl::LogFileName(const std::string& firmwareFilename)
{
    return firmwareFilename + "_UpdateLog.txt";
}

// Replaces the two-letter fields of the pattern and copies the rest. With "hh:mm:ss", 3725999 ms
// is cut to 3725 s and gives "01:02:05"; hours are not wrapped at 24.
std::string UpdateControl::FormatDuration(std::int64_t ms)
{
    // A clock that was set back during the run would give a negative span; it is shown as zero.
    if (ms < 0)
        ms = 0;
    const std::int64_t seconds = ms / 1000;
    const std::string pattern = T(msg::rsformattime);
    std::string text;
    // The header has no increment: the body moves on by two after a field and by one after a
    // literal character.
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
            // Moving on by a single character lets a field start right after a literal: in "hh:mm"
            // the pair ":m" does not match, but the next one, "mm", does. A lone last character is
            // copied here too.
            text += pattern[i++];
            continue;
        }
        i += 2;
    }
    return text;
}

// Shows the reason as a dialog without adding it to the log. The result is always false; Start
// discards it with a comma expression and returns Refused.
bool UpdateControl::Refuse(const std::string& text, int flags)
{
    m_ui.LogMessage(text, true, false, flags);
    return false;
}

UpdateOutcome UpdateControl::Start(const UpdateControlInput& in)
{
    // Stops a second start that comes in while Run is still active, for instance from its message
    // handling. Nothing is shown for it.
    if (m_running)
        return UpdateOutcome::Refused;
    const std::string emptyLine = std::string(LineBreak) + std::string(LineBreak);
    // Either a port number or a device name is enough.
    if (!in.ComPort && in.PortName.empty())
        return Refuse(T(msg::rserrnocomsel) + emptyLine + T(msg::rsidle), mb::IconInformation),
               UpdateOutcome::Refused;
    // Only advanced mode needs a selected rate; the simple mode uses the default.
    if (in.AdvancedMode && !in.BaudRate)
        return Refuse(T(msg::rserrnobaudsel) + emptyLine + T(msg::rsidle), mb::IconInformation),
               UpdateOutcome::Refused;
    if (in.Password.empty())
        return Refuse(T(msg::rserrnopassword) + std::string(LineBreak) + T(msg::rsinfonopassword),
                      mb::IconError),
               UpdateOutcome::Refused;
    TUpdateSettings settings;
    // A bad hexadecimal key makes BuildSettings throw; it becomes a refusal here, before the host
    // goes busy or a port is created.
    try
    {
        settings = BuildSettings(in);
    }
    catch (const std::exception& e)
    {
        Refuse(T(msg::rserrpasswordformat) + std::string(LineBreak) + e.what() + emptyLine +
                   T(msg::rsinfoconnectionimpossible),
               mb::IconError);
        return UpdateOutcome::Refused;
    }
    // Starting the device is not a task of its own: with writing and verifying both off there is
    // nothing to run.
    if (!settings.ProgramWrite && !settings.ProgramVerify)
        return Refuse(T(msg::rsinfonotask) + emptyLine + T(msg::rsidle), mb::IconInformation),
               UpdateOutcome::Refused;
    // Has to come before the Loaded check, which must judge the buffer as the reload left it.
    if (settings.ReloadFile)
        m_host.ReloadFirmware();
    if (!m_firmware.Loaded)
        return Refuse(T(msg::rsinfonofirmware) + emptyLine + T(msg::rsidle), mb::IconInformation),
               UpdateOutcome::Refused;
    // Any answer but Yes cancels, and No is the preselected button. With messages hidden the run
    // starts without the question.
    if (settings.ShowMessages &&
        m_ui.MessageBox(T(msg::rswarningnodowngrade) + emptyLine + T(msg::rsconfirmstart), "Quarzel",
                        mb::YesNo | mb::IconWarning | mb::DefButton2) != mb::IdYes)
        return UpdateOutcome::Cancelled;

    // Stored only after the last check, so a refused or cancelled start leaves the record of the
    // previous run in place.
    m_settings = settings;
    return Run(in);
}

UpdateOutcome UpdateControl::Run(const UpdateControlInput& in)
{
    // Sets m_running for the lifetime of this object and clears it on every way out, an exception
    // included; otherwise later starts would be refused.
    struct RunningFlag
    {
        bool& flag;
        explicit RunningFlag(bool& f) : flag(f) { flag = true; }
        ~RunningFlag() { flag = false; }
    } running(m_running);

    const std::int64_t startMs = m_clock.NowMs();
    bool success = false;
    const TUpdateSettings& s = m_settings;
    m_statusLines.clear();
    m_facts = UpdateFacts();
    StatusRecorder ui(m_ui, m_statusLines);

    m_host.EnterBusy(s.ShowMessages);
    m_host.SetProgressCaption(T(msg::rsprogress), std::nullopt);
    const std::string imageSize = FormatByteCount(m_firmware.UsedSize(), true);
    ui.LogMessage(Format(msg::rslogupdatestart, {imageSize}), false, true, mb::IconWarning);
    ui.AddStatus(Format(msg::rsinfoupdatestart, {FileNamePart(in.FirmwareFilename), imageSize}));

    // Declared outside the try block so that the port can still be closed after an exception.
    std::unique_ptr<SerialPort> port;
    int interruptedBy = 0;
    std::string hint;
    try
    {
        port = m_createPort();
        // The session calls back into the recorder rather than the plain UI, so a pending signal
        // can also end the run from inside the session.
        TBootloaderRoutines session(m_firmware, m_clock, [&ui] { ui.ProcessMessages(); });
        UpdateRun run(ui, m_firmware, in.PaketModeActive, in.HintInBox);
        // The facts are kept whichever way the run ends.
        struct KeepFacts
        {
            UpdateRun& run;
            UpdateFacts& facts;
            std::string& hint;
            // Runs while the stack unwinds, before a handler below is entered, so that handler can
            // already read the hint. keep is declared after run and thus destroyed first, while
            // run is still alive.
            ~KeepFacts()
            {
                facts = run.Facts();
                hint = run.HintText();
            }
        } keep{run, m_facts, hint};
        success = run.RunUpdate(*port, session, s, in.Password, in.PortName);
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
        // Empty when the factory failed and there is no port, the port's own text for a
        // SerialError, and "OK" when the error came from elsewhere.
        const std::string description = !port ? std::string() : portError ? portError->text() : "OK";
        const std::string report = T(msg::rsexception) + std::string(LineBreak) + e.what() +
                                   std::string(LineBreak) + Format("(COM: %s)", {description});
        // Split in two so that the hint appears in the dialog but not in the log: the first call
        // only logs, the second only shows.
        if (in.HintInBox && !hint.empty())
        {
            const std::string br(LineBreak);
            ui.LogMessage(report, false, true, mb::IconError);
            ui.LogMessage(report + br + br + hint, true, false, mb::IconError);
        }
        else
            ui.LogMessage(report, true, true, mb::IconError);
        ui.LogMessage(e.what(), false, true, mb::IconWarning);
        ui.AddStatus(e.what());
    }
    if (port && port->IsOpen())
    {
        // A device that vanished must not keep the window busy: close quietly whatever the port says.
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
    // The port is released before LeaveBusy gives the controls back, so a new start does not meet
    // it still held.
    port.reset();
    ui.EndInterruptible();

    ui.ShowFlashNotice(false, "", 500);
    m_host.LeaveBusy(s.ShowMessages);
    ui.ConnectProgress().SetPosition(0);
    ui.WriteProgress().SetPosition(0);
    ui.VerifyProgress().SetPosition(0);
    ui.UpdateProgress().SetPosition(0);

    if (success)
    {
        ui.LogMessage(T(msg::rslogupdatesuccess), false, true, mb::IconWarning);
        // Measured from the start of Run, so dialogs answered during the run and the closing of
        // the port count as well.
        const std::string duration = Format(msg::rslogduration, {FormatDuration(m_clock.NowMs() - startMs)});
        ui.LogMessage(duration, false, true, mb::IconWarning);
        ui.AddStatus(duration);
        m_host.SetProgressCaption(Format(msg::rsstatussuccess, {FileNamePart(in.FirmwareFilename)}),
                                  SuccessColour);
        if (in.PaketModeActive || s.ShowMessages)
            ui.LogMessage(T(msg::rslogupdatesuccess) + std::string(LineBreak) + duration, true, false,
                          mb::IconInformation);
    }
    else if (interruptedBy != 0)
    {
        const std::string line =
            Format(msg::rsinfoupdateinterrupted, {RunInterruption::SignalName(interruptedBy)});
        ui.AddStatus(line);
        ui.LogMessage(line, false, true, mb::IconWarning);
        m_host.SetProgressCaption(T(msg::rsstatusfailed), FailureColour);
    }
    else
    {
        // Reached both after a reported exception and when RunUpdate simply returned false.
        ui.AddStatus(T(msg::rsinfoupdatecancelled));
        ui.LogMessage(T(msg::rslogupdatecancelled), false, true, mb::IconWarning);
        m_host.SetProgressCaption(T(msg::rsstatusfailed), FailureColour);
    }

    // Written after the closing status line, so the file also holds the duration, interruption or
    // cancellation. A failed write is logged but does not change the outcome.
    if (s.SaveLog)
    {
        try
        {
            WriteFileAtomically(LogFileName(in.FirmwareFilename), JoinLines(m_statusLines));
        }
        catch (const std::exception& e)
        {
            ui.LogMessage(T(msg::rserrfilesave) + std::string(LineBreak) + e.what(), false, true,
                          mb::IconWarning);
        }
    }
    if (interruptedBy != 0)
        return UpdateOutcome::Interrupted;
    return success ? UpdateOutcome::Succeeded : UpdateOutcome::Failed;
}

} // namespace quarzel
