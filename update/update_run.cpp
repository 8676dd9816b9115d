/*
 * Carries one firmware update over a serial port, from opening the port to starting the new
 * firmware, and tells the observer about each stage. RunUpdate clears what an earlier run left,
 * lets RunSteps do the work in a fixed order and adds the hint for a lost connection at the end.
 * The helpers share the step counters, the facts, the first connection loss and a pointer to the
 * session, which lives only inside RunSteps. A step that fails reports through Fail and makes
 * RunSteps return false, while the checks of the stop token between the steps throw.
 */
#include "update/update_run.h"

#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "platform/port_hints.h"
#include "platform/port_name.h"
#include "platform/serial_error.h"
#include "protocol/protocol_error.h"
#include "tools/text_conversions.h"
#include "update/connection_hint_text.h"
#include "update/update_texts.h"

#include <algorithm>
#include <exception>
#include <string>

namespace quarzel
{

namespace
{

const std::string& T(MessageId id)
{
    return i18n::Text(id);
}

std::string Lines(std::initializer_list<std::string> parts)
{
    return UpdateTexts::Lines(parts);
}

// The status line that names the port; a device path without a COM number stands in its place.
std::string PortOpenLine(std::int32_t comPort, const std::string& portName)
{
    // The COM number is shown whenever there is one, and also when there is no name at all, so a
    // missing port appears as number 0.
    if (comPort > 0 || portName.empty())
        return Format(msg::rscominfostart, {comPort});
    std::string text = T(msg::rscominfostart);
    // The name goes in by plain replacement because the placeholder expects a number. A text
    // without "%d" stays as it is.
    const auto at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, portName);
    return text;
}

} // namespace

UpdateRun::UpdateRun(UpdateObserver& ui, UpdateDecisions& decisions, const StopToken& stop, Clock& clock,
                     const MemoryBuffer& firmware, bool packageModeActive)
    : m_ui(ui), m_decisions(decisions), m_stop(stop), m_clock(clock), m_firmware(firmware),
      m_packageModeActive(packageModeActive)
{
}

// The check before the wait spares a run that is already stopped the delay; the check after it
// turns a stop that came during the wait into an exception, so the next step never begins.
void UpdateRun::Pause(int ms)
{
    m_stop.ThrowIfRequested();
    m_clock.Pause(ms, m_stop);
    m_stop.ThrowIfRequested();
}

// A stop requested while the question was open outweighs the answer: it throws before the caller
// can act on a Yes.
bool UpdateRun::Ask(UpdateQuestion question, const std::string& text)
{
    const bool yes = m_decisions.Ask(question, text);
    m_stop.ThrowIfRequested();
    return yes;
}

void UpdateRun::ReportOverall()
{
    m_ui.OverallProgress(m_step, m_steps);
}

// The new count is reported before the stop check, so the face shows the step at which the run
// ended. The count never passes m_steps, which Shrink may have lowered.
void UpdateRun::Step()
{
    m_step = std::min(m_step + 1, m_steps);
    ReportOverall();
    m_stop.ThrowIfRequested();
}

// Takes a step that will not happen out of the plan, so the total falls instead of the count
// rising. The count is held down to the new total.
void UpdateRun::Shrink()
{
    --m_steps;
    m_step = std::min(m_step, m_steps);
    ReportOverall();
}

// Builds the failure, hands it to the observer and then writes the log lines. A handler that calls
// NoteFailure must do so before this, since the loss recorded there decides the hint. A hint given
// by the caller keeps its text even then, but the class becomes ConnectionLost. Without a given
// hint, the text is that of the loss, or empty.
void UpdateRun::Fail(UpdatePhase phase, FailureKind kind, const std::string& message, const std::string& hint,
                     ConnectionHint hintClass, std::optional<std::int32_t> address)
{
    UpdateFailure failure;
    failure.Phase = phase;
    failure.Kind = kind;
    failure.Message = message;
    failure.Address = address;
    const std::string lost = ConnectionLostHint();
    failure.Hint = hint.empty() ? lost : hint;
    // The class the run ends with: a lost connection outweighs what was heard before.
    failure.HintClass = !lost.empty()  ? ConnectionHint::ConnectionLost
                        : hint.empty() ? ConnectionHint::None
                                       : hintClass;
    m_failure = failure;
    m_ui.Failed(failure);
    // A refusal by the user is no error to log: the observer hears of it, but neither list gets a
    // line.
    if (kind == FailureKind::Declined)
        return;
    const std::string line = UpdateTexts::FailureLine(failure);
    // The package's verification rule has its box and status line only.
    if (kind != FailureKind::VerifyRequired)
        m_ui.Information(line, InfoKind::Warning);
    m_ui.StatusLine(line);
}

// A false answer from the session is thrown as an exception, so that a wrong checksum and a broken
// line share one handler. Step stands outside the try, so a stop seen there is not reported as a
// checksum failure.
bool UpdateRun::CheckCRC(UpdatePhase phase, const std::string& initLine)
{
    Step();
    m_ui.StatusLine(initLine);
    try
    {
        if (!m_session->CheckCRC())
            throw Exception(T(msg::rscrcerrfailed));
        m_ui.StatusLine(T(msg::rscrcinfosuccess));
    }
    catch (const std::exception& e)
    {
        NoteFailure(e);
        Fail(phase, FailureKind::Crc, e.what());
        return false;
    }
    return true;
}

// Runs a transfer and counts one step when it is finished; the caller has already counted one for
// its start. A false return and an exception end in the same handler, which also records the
// session's current address, so m_session must be set. Any phase other than Programming is
// reported as a failed verification.
bool UpdateRun::TransferPhase(UpdatePhase phase, const std::function<bool()>& transfer, MessageId failed,
                              MessageId succeeded)
{
    try
    {
        if (!transfer())
            throw Exception(T(failed));
        m_ui.StatusLine(T(succeeded));
    }
    catch (const std::exception& e)
    {
        NoteFailure(e);
        Fail(phase, phase == UpdatePhase::Programming ? FailureKind::Programming : FailureKind::Verification,
             e.what(), {}, ConnectionHint::None, m_session->CurrentAddress());
        return false;
    }
    // The step of a finished transfer; a stop is seen at the next one.
    m_step = std::min(m_step + 1, m_steps);
    // No stop check follows here, so the caller can still record the finished transfer in m_facts
    // before a stop ends the run.
    ReportOverall();
    return true;
}

// An empty text changes nothing, so an earlier hint stays. Any other text replaces the earlier
// hint, in the facts as well.
void UpdateRun::AddHint(ConnectionHint hint, const std::string& text)
{
    if (text.empty())
        return;
    m_hint = hint;
    m_hintText = text;
    m_facts.Hint = hint;
    m_ui.Information(text, InfoKind::Information);
}

PortAccessHint UpdateRun::OpenFailureHint(const std::error_code& code, const std::string& portName) const
{
    return PortOpenFailureHint(code, portName);
}

void UpdateRun::HintAdapterLatency(const std::string& portName)
{
    if (const std::string hint = PortLatencyHint(portName); !hint.empty())
        m_ui.Information(hint, InfoKind::Information);
}

// Keeps only the first connection loss, because later errors are often just its consequences.
// m_lost is also the flag: while it is empty, ConnectionLostHint gives an empty text. Errors that
// are no SerialError, or no loss by their code, are ignored.
void UpdateRun::NoteFailure(const std::exception& failure)
{
    const auto* port = dynamic_cast<const SerialError*>(&failure);
    if (!m_lost.empty() || !port || !IsConnectionLoss(port->code()))
        return;
    m_lost = port->systemText().empty() ? port->text() : port->systemText();
}

std::string UpdateRun::ConnectionLostHint() const
{
    if (!m_lost.empty())
        return Format(msg::rshintconnectionlost, {m_lost});
    return {};
}

// Can be called after any failure, since AddHint ignores the empty text that stands for no loss.
void UpdateRun::HintConnectionLost()
{
    AddHint(ConnectionHint::ConnectionLost, ConnectionLostHint());
}

bool UpdateRun::RunUpdate(SerialPort& serial, const UpdateOptions& options, const std::string& firmwareKey)
{
    // The run works on its own copy because it changes it: ConnectTries becomes the attempts used,
    // and ProgramVerify may be switched on by a question.
    m_options = options;
    m_facts = UpdateFacts();
    m_failure.reset();
    m_session = nullptr;
    m_hint = ConnectionHint::None;
    m_hintText.clear();
    m_lost.clear();
    bool success = false;
    try
    {
        success = RunSteps(serial, firmwareKey);
    }
    catch (const std::exception& e)
    {
        // The session was a local of RunSteps and is already destroyed when this handler runs, so
        // the pointer is cleared first. The hint is added before the exception goes on to the
        // caller.
        m_session = nullptr;
        NoteFailure(e);
        HintConnectionLost();
        throw;
    }
    m_session = nullptr;
    if (!success)
        HintConnectionLost();
    return success;
}

// Each return of false follows a call of Fail, so the caller need not report it again. An
// exception that leaves from here has not been through Fail.
bool UpdateRun::RunSteps(SerialPort& serial, const std::string& firmwareKey)
{
    UpdateOptions& s = m_options;
    const std::string& portName = s.PortName;
    const std::int32_t comPort = s.ComPort.value_or(0);
    m_step = 0;
    // The full plan: four steps up to the configuration, one for the first CRC check, two each for
    // programming and verifying, one for the second CRC check, one for the start, and the last one
    // set at the end.
    m_steps = 12;
    ReportOverall();

    m_ui.PhaseStarted(UpdatePhase::Opening);
    m_ui.StatusLine(PortOpenLine(comPort, portName));

    const std::string openName = portName.empty() ? Format("COM%d", {comPort}) : portName;
    try
    {
        // The list may hold COM numbers beyond what a user can type (Windows).
        const auto name = portName.empty() && comPort > 0 ? std::optional<PortName>(PortName(comPort))
                                                          : PortName::Parse(openName);
        // A name that Parse does not recognise is passed on unchanged, so that a device path can
        // still be opened.
        serial.OpenPort(name ? name->DevicePath() : openName);
        Pause(PortSettleTime);
        serial.ConfigurePort(s.Baud(), 8, 'N', 1, false, false);
        Pause(PortSettleTime);
        serial.PurgeBuffers();
        serial.DrainOutput();
    }
    catch (const SerialError& e)
    {
        // Errors from configuring and purging arrive here too and count as PortOpen. Only
        // SerialError is handled; other exceptions leave RunSteps.
        const PortAccessHint hint = OpenFailureHint(e.code(), openName);
        Fail(UpdatePhase::Opening, FailureKind::PortOpen, e.text(), hint.Text, hint.Class);
        AddHint(hint.Class, hint.Text);
        // Both forms are needed: the port's own error code, and the generic condition that matches
        // the system's code for a missing file.
        m_facts.PortMissing =
            e.code() == SerialErrc::NoSuchPort || e.code() == std::errc::no_such_file_or_directory;
        return false;
    }
    // Set only once the port is configured as well, so a port that opened but refused its settings
    // does not count as opened.
    m_facts.PortOpened = true;
    HintAdapterLatency(openName);

    serial.SetStopToken(&m_stop);
    BootloaderSession session(m_firmware,
                              {.Port = &serial,
                               .Password = s.Password,
                               .FirmwareKey = firmwareKey,
                               .KeyMode = s.KeyMode(),
                               .ToggleDTR = s.ToggleDTR,
                               .InvertCom = s.InvertCom},
                              m_clock, &m_stop);
    // Lets CheckCRC and TransferPhase reach the session. The pointer is valid only until this
    // function returns, and RunUpdate clears it.
    m_session = &session;

    Step();
    m_ui.PhaseStarted(UpdatePhase::Connecting);
    m_ui.StatusLine(T(msg::rsinfoconnecting));

    // With messages shown, the run waits for the user to confirm that the device is off before it
    // asks for power. Without them nothing may wait for an answer, so only a notice appears.
    if (s.ShowMessages())
    {
        m_ui.Note(UpdateNote::SwitchDeviceOff, 0);
        Pause(NoticeDelay);
        m_ui.Notice(UpdateNotice::SwitchOn);
        Pause(NoticeDelay);
    }
    else
    {
        m_ui.Notice(UpdateNotice::StartBootloader);
        Pause(NoticeDelay);
    }

    Step();

    WireMode mode = WireMode::Unknown;
    // Connect counts its attempts also when none was answered.
    int tries = s.ConnectTries;
    try
    {
        mode = session.Connect(tries, [this](std::int32_t done, std::int32_t total)
                               { m_ui.Progress(UpdatePhase::Connecting, done, total); });
        // From here the field holds the attempts used and no longer the limit: with a limit of 10
        // and an answer at the third attempt it is 3, and the status line below takes the plural
        // text. After a failure it keeps the limit, which ConnectionHintText then receives.
        s.ConnectTries = tries;
        m_facts.Attempts = tries;
    }
    catch (const std::exception& e)
    {
        NoteFailure(e);
        m_facts.Attempts = tries;
        const auto* protocol = dynamic_cast<const ProtocolError*>(&e);
        const ConnectionHint heard = protocol ? protocol->Hint() : ConnectionHint::None;
        const std::string hint = ConnectionHintText(heard, s);
        Fail(UpdatePhase::Connecting, FailureKind::Connection, e.what(), hint, heard);
        AddHint(heard, hint);
        return false;
    }

    // With one-wire detection off the line is taken for two-wire whatever was heard.
    const WireMode shown = s.DetectOneWire ? session.Wire() : WireMode::TwoWire;
    m_facts.Connected = true;
    // The line as the connection found it: a one-wire line refused below was one all the same, whatever
    // the status line says.
    m_facts.WireMode = mode;

    if (shown == WireMode::OneWire)
        m_ui.StatusLine(s.ConnectTries == 1 ? T(msg::rsinfoconnect1ws)
                                            : Format(msg::rsinfoconnect1wp, {s.ConnectTries}));
    else if (shown == WireMode::TwoWire)
        m_ui.StatusLine(s.ConnectTries == 1 ? T(msg::rsinfoconnect2ws)
                                            : Format(msg::rsinfoconnect2wp, {s.ConnectTries}));

    // Thrown outside any try of this function, so it reaches the caller as an exception without a
    // call of Fail.
    if (!s.DetectOneWire && mode == WireMode::OneWire)
        throw Exception(T(msg::rserr1wdisabled));

    Step();

    m_ui.PhaseStarted(UpdatePhase::Configuring);
    m_ui.StatusLine(T(msg::rsinforetrievecapabilities));
    // crc and verify steer the rest of the run: without the first both CRC checks are left out,
    // without the second the verification.
    const bool crc = session.CRCSupported();
    session.ResetCRC();
    m_ui.StatusLine(crc ? T(msg::rsinfocrcavailable) : T(msg::rsinfocrcunsupported));
    const bool verify = session.VerifySupported();
    m_ui.StatusLine(verify ? T(msg::rsinfoverifyavailable) : T(msg::rsinfoverifyunsupported));

    // A package that demands verification is refused here, before anything is written. Outside a
    // package the run goes on and simply leaves the verification out.
    if (s.ProgramVerify && !verify && m_packageModeActive)
    {
        Fail(UpdatePhase::Configuring, FailureKind::VerifyRequired, T(msg::rspaketerrverifyrequired));
        return false;
    }

    Step();
    m_ui.StatusLine(T(msg::rsinforetrieveconfig));

    int flash = 0;
    int buffer = 0;
    // Every mismatch below is thrown, so that one handler reports it as a configuration failure
    // alongside the errors of the line.
    try
    {
        const std::string revision = session.GetRevision();
        if (revision != BootloaderSession::SupportedVersion())
            throw Exception(
                Lines({Format(msg::rserrunsupportedversion, {revision}),
                       Format(msg::rsinfounsupportedversion, {BootloaderSession::SupportedVersion()})}));
        const std::string signature = session.GetSignature();
        const std::string name = BootloaderSession::GetDeviceName(signature);
        // Stored before the question, so that a declined run still reports which device it met.
        m_facts.Signature = signature;
        m_facts.Device = name;
        if (name == UnknownDevice)
        {
            if (s.ShowMessages())
            {
                if (!Ask(UpdateQuestion::UnknownDevice,
                         Lines({T(msg::rsinfounknownsignature), T(msg::rsconfirmunknownsignature), "",
                                T(msg::rsconfirmforceupdate)})))
                {
                    Fail(UpdatePhase::Configuring, FailureKind::Declined, {});
                    return false;
                }
            }
            else
            {
                // Nobody can be asked while messages are hidden, so an unknown device gets a
                // warning and the update continues.
                m_ui.Information(T(msg::rslogunknownsignature), InfoKind::Warning);
            }
        }
        m_ui.StatusLine(Format(msg::rsinfosignature, {signature}));
        m_ui.StatusLine(Format(msg::rsinfodevice, {revision, name}));

        flash = session.GetFlashSize();
        // Addresses start at 0, so a highest address of 65535 gives room for 65536 bytes, and a
        // flash of exactly that size is accepted.
        const std::int32_t capacity = m_firmware.MaxAddress() + 1;
        if (flash > capacity)
            throw Exception(Lines({T(msg::rserrflashoversize),
                                   Format(msg::rsinfoflashoversize,
                                          {FormatByteCount(flash, true), FormatByteCount(capacity, true)})}));
        if (m_firmware.UsedSize() > flash)
            throw Exception(Lines({T(msg::rserrflashundersize),
                                   Format(msg::rsinfoflashundersize, {flash, m_firmware.UsedSize()})}));

        buffer = session.GetBufferSize();
        if (buffer < MinBufferSize)
            throw Exception(Lines({T(msg::rserrtxbufferundersize),
                                   Format(msg::rsinfotxbufferundersize, {buffer, MinBufferSize})}));
        // A buffer below MinBufferSize has ended the run already; one between the two limits only
        // earns a warning.
        if (buffer < SmallBufferSize)
            m_ui.Information(T(msg::rsinfotxsmallbuffer), InfoKind::Warning);

        m_ui.StatusLine(Format(msg::rsinfoflashsize, {FormatByteCount(flash, true), buffer}));
    }
    catch (const std::exception& e)
    {
        NoteFailure(e);
        Fail(UpdatePhase::Configuring, FailureKind::Configuration, e.what());
        return false;
    }

    if (crc)
    {
        if (!CheckCRC(UpdatePhase::Configuring, T(msg::rscrcinfoinit)))
            return false;
    }
    else
    {
        Shrink();
    }

    m_ui.Notice(UpdateNotice::Running);

    if (s.ProgramWrite)
    {
        Step();
        m_ui.PhaseStarted(UpdatePhase::Programming);
        // The cast comes before the division to keep the fraction: 32768 of 131072 bytes gives
        // 25.0. A flash size of 0 passes the checks above when the image is empty, hence the
        // guard.
        const double percent = flash > 0 ? static_cast<double>(m_firmware.UsedSize()) / flash * 100.0 : 0.0;
        m_ui.StatusLine(Format(msg::rsuploadinfoprogress, {FormatByteCount(m_firmware.UsedSize(), true),
                                                           FormatByteCount(flash, true), percent}));
        // Kept up to date as the device acknowledges, so that a run that ends inside the transfer (a
        // failure, a signal, a cancel) still reports what the device took.
        const bool written = TransferPhase(
            UpdatePhase::Programming,
            [&]
            {
                // Set before the first byte goes out, so that a failure at the very start still
                // shows that the flash may have been touched.
                m_facts.ProgrammingBegan = true;
                return session.ProgramFlash(buffer,
                                            [&](std::int32_t done, std::int32_t total)
                                            {
                                                m_facts.BytesWritten = done;
                                                m_ui.Progress(UpdatePhase::Programming, done, total);
                                            });
            },
            msg::rsuploaderrfailed, msg::rsuploadinfosuccess);
        if (written)
            m_facts.BytesWritten = m_firmware.UsedSize();
        if (!written)
            return false;
        m_facts.Programmed = true;
    }
    else
    {
        Shrink();
    }

    // Asked only when the answer can matter: the device can verify, the option is off and messages
    // are shown. A package is never asked about.
    if (s.ShowMessages() && !s.ProgramVerify && verify && !m_packageModeActive)
    {
        if (Ask(UpdateQuestion::VerifyAnyway,
                Lines({T(msg::rsinfoverifyrecommend1), T(msg::rsinfoverifyrecommend2), "",
                       T(msg::rsconfirmverify)})))
            s.ProgramVerify = true;
    }

    if (s.ProgramVerify && verify)
    {
        Step();
        m_ui.PhaseStarted(UpdatePhase::Verifying);
        m_ui.StatusLine(T(msg::rsverifyinfostart));
        if (!TransferPhase(
                UpdatePhase::Verifying,
                [&]
                {
                    return session.VerifyFlash([this](std::int32_t done, std::int32_t total)
                                               { m_ui.Progress(UpdatePhase::Verifying, done, total); });
                },
                msg::rsverifyerrfailed, msg::rsverifyinfosuccess))
            return false;
        m_facts.Verified = true;
    }
    else
    {
        Shrink();
    }

    m_ui.PhaseStarted(UpdatePhase::Finishing);
    if (crc)
    {
        if (!CheckCRC(UpdatePhase::Finishing, T(msg::rscrcinfostart)))
            return false;
        m_facts.CrcChecked = true;
    }
    else
    {
        Shrink();
    }

    // A device that does not start by itself does not fail the update: Started stays false, the
    // user is told if messages are shown, and the run still succeeds.
    if (s.ProgramStart)
    {
        Step();
        m_ui.StatusLine(T(msg::rsrebootinfostart));
        if (session.StartFirmware())
        {
            m_facts.Started = true;
            m_ui.StatusLine(T(msg::rsrebootinfosuccess));
        }
        else
        {
            if (s.ShowMessages())
                m_ui.Note(UpdateNote::StartManually, 0);
            m_ui.StatusLine(T(msg::rsrebootinfofail));
        }
    }
    else
    {
        Shrink();
    }

    // Fills the bar whatever was left out. With only programming switched off the count stands at
    // 9 of 11 here, because a transfer takes two steps and Shrink removes one.
    m_step = m_steps;
    ReportOverall();
    // The last point at which a stop can end the run. The success line comes after it, so a
    // stopped run does not log a success.
    m_stop.ThrowIfRequested();
    m_ui.StatusLine(T(msg::rslogupdatesuccess));
    // Said and done: a stop now only shortens the pause, the run has succeeded.
    m_clock.Pause(500, m_stop);
    return true;
}

} // namespace quarzel
