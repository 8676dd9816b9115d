#pragma once

#include "i18n/message_id.h"

#include "platform/serial_port.h"
#include "protocol/bootloader_routines.h"
#include "tools/memory_buffer.h"
#include "update/update_facts.h"
#include "update/update_settings.h"
#include "update/update_ui.h"

#include <functional>
#include <string>

namespace quarzel
{

// One firmware update from opening the port to starting the new firmware, reported step by step
// through UpdateUi. Failures it handles itself are reported there and give false; the others (a
// rejected password, a one-wire line with detection off, port failures outside the guarded
// phases) leave as exceptions for the caller to report.
class UpdateRun
{
  public:
    UpdateRun(UpdateUi& ui, const TMemoryBuffer& firmware, bool paketModeActive);

    // serial: freshly created and closed; session: created on the firmware image. password is the
    // text of the password field. portName is what the port opens; empty gives "COM<ComPort>".
    bool RunUpdate(SerialPort& serial, TBootloaderRoutines& session, TUpdateSettings settings,
                   const std::string& password, const std::string& portName = {});

    // The run's own copy of the settings after the run (attempts made, verification answer).
    const TUpdateSettings& Settings() const { return m_settings; }
    const UpdateFacts& Facts() const { return m_facts; }

  private:
    void Step();
    void Shrink();
    void PhaseError(const std::string& heading, const std::string& message);
    void TransferError(const std::string& heading, const std::string& message, std::int32_t address,
                       bool corruption);
    bool CheckCRC(const std::string& initLine);
    // Programming and verification: the transfer, its success line or its error report, and the
    // overall bar's step. False when the transfer failed.
    bool TransferPhase(const std::function<bool()>& transfer, MessageId failed, MessageId succeeded,
                       MessageId heading, const std::int32_t& address, bool writing);

    UpdateUi& m_ui;
    const TMemoryBuffer& m_firmware;
    bool m_paketModeActive;
    TUpdateSettings m_settings;
    UpdateFacts m_facts;
    TBootloaderRoutines* m_session = nullptr;
};

} // namespace quarzel
