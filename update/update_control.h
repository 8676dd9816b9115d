#pragma once

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "tools/memory_buffer.h"
#include "update/update_control_host.h"
#include "update/update_control_input.h"
#include "update/update_facts.h"
#include "update/update_settings.h"
#include "update/update_ui.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarzel
{

enum class UpdateOutcome
{
    Refused,   // a check before the run said no (or a run was already going on)
    Cancelled, // the user answered No to the start question
    Succeeded,
    Failed,
    Interrupted, // a signal ended the run; the port is released and the log says so
};

// Background colours of lblUpdateProgress after a run.
inline constexpr std::uint32_t SuccessColour = 0xC0DCC0;
inline constexpr std::uint32_t FailureColour = 0xA6CAF0;

// The start button: checks, settings record, confirmation, busy state, one UpdateRun on a fresh
// port and session, the report of an escaped error, result, duration and the update log file.
class UpdateControl
{
  public:
    using PortFactory = std::function<std::unique_ptr<SerialPort>()>;

    UpdateControl(UpdateUi& ui, UpdateControlHost& host, TMemoryBuffer& firmware, PortFactory createPort,
                  Clock& clock = SystemClock());

    // btnUpdateControlClick.
    UpdateOutcome Start(const UpdateControlInput& input);

    bool UpdateRunning() const { return m_running; }

    // The settings record as the checks build it from the controls; throws Exception from
    // HexKeyToText for a bad hexadecimal firmware key.
    static TUpdateSettings BuildSettings(const UpdateControlInput& input);

    // The record and status lines of the last run.
    const TUpdateSettings& Settings() const { return m_settings; }
    const std::vector<std::string>& StatusLines() const { return m_statusLines; }
    // What the last run learned of the device (empty when it never got that far).
    const UpdateFacts& Facts() const { return m_facts; }

    // "<firmware file>_UpdateLog.txt".
    static std::string LogFileName(const std::string& firmwareFilename);
    // Milliseconds in the rsformattime pattern ("hh:mm:ss").
    static std::string FormatDuration(std::int64_t ms);

  private:
    bool Refuse(const std::string& text, int flags);
    UpdateOutcome Run(const UpdateControlInput& input);

    UpdateUi& m_ui;
    UpdateControlHost& m_host;
    TMemoryBuffer& m_firmware;
    PortFactory m_createPort;
    Clock& m_clock;
    bool m_running = false;
    TUpdateSettings m_settings;
    std::vector<std::string> m_statusLines;
    UpdateFacts m_facts;
};

} // namespace quarzel
