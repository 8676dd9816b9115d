#pragma once

#include "i18n/message_id.h"

#include "platform/clock.h"
#include "platform/connection_hint.h"
#include "platform/port_access_hint.h"
#include "platform/serial_port.h"
#include "platform/stop_token.h"
#include "protocol/bootloader_session.h"
#include "tools/memory_buffer.h"
#include "update/update_decisions.h"
#include "update/update_facts.h"
#include "update/update_failure.h"
#include "update/update_observer.h"
#include "update/update_options.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace quarzel
{

// One firmware update from opening the port to starting the new firmware, reported step by step
// to an UpdateObserver. A requested stop leaves as RunInterrupted at the next step or pause. Failures it
// handles itself are reported there (Failed, then their lines) and give false, with Failure() telling
// which; the others (a rejected password, a one-wire line with detection off, port failures outside the
// guarded phases) leave as exceptions for the caller to report.
class UpdateRun
{
  public:
    UpdateRun(UpdateObserver& ui, UpdateDecisions& decisions, const StopToken& stop, Clock& clock,
              const MemoryBuffer& firmware, bool packageModeActive);

    // serial: freshly created and closed; the run makes its session on it once it is open. options:
    // the effective options (EffectiveOptions); their PortName is what the port opens, empty gives
    // "COM<ComPort>". firmwareKey: the key's bytes (FirmwareKeyBytes).
    bool RunUpdate(SerialPort& serial, const UpdateOptions& options, const std::string& firmwareKey = {});

    // The run's own copy of the options after the run (attempts made, verification answer).
    const UpdateOptions& Options() const { return m_options; }
    // The class of the last "Hinweis" the run added to a failure (ConnectionHint::None: none).
    ConnectionHint Hint() const { return m_hint; }
    // Its text; empty when none.
    const std::string& HintText() const { return m_hintText; }
    const UpdateFacts& Facts() const { return m_facts; }
    // What ended a run that gave false; none after a success or an exception.
    const std::optional<UpdateFailure>& Failure() const { return m_failure; }

  private:
    bool RunSteps(SerialPort& serial, const std::string& firmwareKey);
    // An information line beside a failure's report.
    void AddHint(ConnectionHint hint, const std::string& text);
    // The hint for a port that would not open; empty text when the system tells nothing.
    PortAccessHint OpenFailureHint(const std::error_code& code, const std::string& portName) const;
    // Remembers the system's text of the first port failure that means the device has gone.
    void NoteFailure(const std::exception& failure);
    std::string ConnectionLostHint() const;
    void HintConnectionLost();
    // Reports a failure of the run: to the observer, then as an information and a status line.
    // hint: the failure's own hint; a lost connection's stands in when it has none.
    void Fail(UpdatePhase phase, FailureKind kind, const std::string& message, const std::string& hint = {},
              ConnectionHint hintClass = ConnectionHint::None, std::optional<std::int32_t> address = {});
    // A note, not a failure: the adapter holds received bytes longer than it should.
    void HintAdapterLatency(const std::string& portName);
    // A pause that a stop cuts short.
    void Pause(int ms);
    // Asks the question; a stop that came while it was open (a signal closes the window's box
    // unanswered) ends the run instead of the answer.
    bool Ask(UpdateQuestion question, const std::string& text);
    void Step();
    void Shrink();
    void ReportOverall();
    bool CheckCRC(UpdatePhase phase, const std::string& initLine);
    // Programming and verification: the transfer, its success line or its error report, and the
    // overall step; a failure names the session's address as the transfer left it. False when the
    // transfer failed.
    bool TransferPhase(UpdatePhase phase, const std::function<bool()>& transfer, MessageId failed,
                       MessageId succeeded);

    UpdateObserver& m_ui;
    UpdateDecisions& m_decisions;
    const StopToken& m_stop;
    Clock& m_clock;
    const MemoryBuffer& m_firmware;
    bool m_packageModeActive;
    UpdateOptions m_options;
    UpdateFacts m_facts;
    std::optional<UpdateFailure> m_failure;
    int m_step = 0;
    int m_steps = 0;
    BootloaderSession* m_session = nullptr;
    // What the system said when the device went; empty while it has not.
    std::string m_lost;
    ConnectionHint m_hint = ConnectionHint::None;
    std::string m_hintText;
};

} // namespace quarzel
