#pragma once

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/stop_token.h"
#include "tools/memory_buffer.h"
#include "update/update_decisions.h"
#include "update/update_failure.h"
#include "update/update_observer.h"
#include "update/update_options.h"
#include "update/update_result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quarzel
{

// One update from the start button's checks to the log file: checks, effective options,
// confirmation, one UpdateRun on a fresh port and session, the report of an escaped error, result,
// duration and the update log. It reports to an observer and asks its questions through
// UpdateDecisions; it knows no widget. Prepare runs where the checks may touch the face (the
// window's thread); Run may run on any thread, and a stop request ends it in order.
class UpdateJob
{
  public:
    using PortFactory = std::function<std::unique_ptr<SerialPort>()>;
    // Where the log of a run goes, asked once the run has ended; empty: nowhere.
    using LogPlace = std::function<std::string(const UpdateResult& result)>;

    UpdateJob(UpdateOptions options, MemoryBuffer& firmware, PortFactory createPort, UpdateObserver& observer,
              UpdateDecisions& decisions, StopToken& stop, Clock& clock = SystemClock());

    // The checks before a run, the reload of the firmware file (reloadFirmware; when the options ask
    // for it) and the start question. True: Run may follow. False: refused (its box went to the
    // observer's Failed) or declined; Outcome tells which.
    bool Prepare(const std::function<void()>& reloadFirmware);
    // The run itself, after a Prepare that gave true. Ends with the observer's Finished.
    UpdateResult Run();
    // Prepare, then Run when it allows.
    UpdateResult Start(const std::function<void()>& reloadFirmware);

    // The outcome of a Prepare that gave false.
    UpdateOutcome Outcome() const { return m_refusal; }
    // Why Prepare refused; none after a decline.
    const std::optional<UpdateFailure>& Refusal() const { return m_refusalFailure; }
    // Where the log goes when the options save one; by default LogFileName of the firmware file.
    void SetLogPlace(LogPlace place) { m_logPlace = std::move(place); }
    // The options the run uses, as the checks resolved them (EffectiveOptions).
    const UpdateOptions& Options() const { return m_effective; }

    // Why the options alone cannot run, whatever the port and the firmware: no baud rate in
    // advanced mode, no password or one that cannot go on the line, a malformed firmware key,
    // neither programming nor verifying.
    static std::optional<UpdateFailure> CheckOptions(const UpdateOptions& options);

    // The file name without its folder, as the status list and the result show it.
    static std::string FileNamePart(const std::string& path);
    // "<firmware file>_UpdateLog.txt".
    static std::string LogFileName(const std::string& firmwareFilename);
    // Milliseconds in the rsformattime pattern ("hh:mm:ss").
    static std::string FormatDuration(std::int64_t ms);

  private:
    bool Refuse(const UpdateFailure& failure);
    // CheckOptions on the options as given and as they take effect.
    static std::optional<UpdateFailure> Check(const UpdateOptions& in, const UpdateOptions& effective);

    UpdateOptions m_options;
    MemoryBuffer& m_firmware;
    PortFactory m_createPort;
    UpdateObserver& m_observer;
    UpdateDecisions& m_decisions;
    StopToken& m_stop;
    Clock& m_clock;
    UpdateOptions m_effective;
    std::string m_firmwareKey; // the key's bytes
    UpdateOutcome m_refusal = UpdateOutcome::Refused;
    std::optional<UpdateFailure> m_refusalFailure;
    LogPlace m_logPlace;
};

} // namespace quarzel
