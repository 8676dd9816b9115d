/*
 * Takes one bootloader session over a serial port from opening to firmware start and records how
 * far it got. Each stage is a lambda handed to a local runner, which skips it once an earlier
 * stage has failed, so the stages read as a plain list. Later stages depend on earlier ones: they
 * use the session made on connect, the support flags from the probes and the buffer size from the
 * queries. A port still open afterwards is closed before the report is returned.
 */
#include "tests/support/session_driver.h"

#include "platform/create_serial_port.h"
#include "platform/port_name.h"
#include "platform/serial_error.h"
#include "protocol/bootloader_session.h"

#include <functional>
#include <optional>
#include <stdexcept>

namespace quarzel::test
{

SessionReport SessionDriver::Run(const std::string& portName, MemoryBuffer& image,
                                 const SessionOptions& options)
{
    SessionReport report;
    // Declared before the session, which holds a raw pointer to it, so that the session is
    // destroyed first.
    auto port = CreateSerialPort();
    // Made in the connect step: a refused password fails that step.
    std::optional<BootloaderSession> session;

    // Runs one step; a false answer or an exception ends the session there.
    auto step = [&](const char* name, const std::function<bool()>& action)
    {
        // FailedStep doubles as the stop flag, so a step's name must not be empty.
        if (!report.FailedStep.empty())
            return;
        try
        {
            if (!action())
            {
                report.FailedStep = name;
                report.Message = "no";
            }
        }
        catch (const SerialError& e)
        {
            // Handled apart from other exceptions because the error code would otherwise be lost;
            // a set PortError tells a port failure from the rest.
            report.FailedStep = name;
            report.Message = e.what();
            report.PortError = e.code();
        }
        catch (const std::exception& e)
        {
            report.FailedStep = name;
            report.Message = e.what();
        }
    };

    step("open",
         [&]
         {
             const auto name = PortName::Parse(portName);
             // A name that does not parse is passed to the port unchanged.
             port->OpenPort(name ? name->DevicePath() : portName);
             port->ConfigurePort(options.BaudRate, 8, 'N', 1, false, false);
             return true;
         });
    step("connect",
         [&]
         {
             session.emplace(image, SessionSettings{.Port = port.get(),
                                                    .Password = options.Password,
                                                    .FirmwareKey = options.FirmwareKey,
                                                    .KeyMode = options.KeyMode,
                                                    .ToggleDTR = options.ToggleDTR,
                                                    .InvertCom = options.Invert});
             // Goes in as the number of tries allowed and is read back after Connect as the number
             // made.
             int tries = options.Tries;
             try
             {
                 report.WireMode = session->Connect(tries, nullptr);
             }
             catch (...)
             {
                 // Stored before rethrowing, so a failed connect also reports its tries; the
                 // runner then records the failure.
                 report.TriesMade = tries;
                 throw;
             }
             report.TriesMade = tries;
             return true;
         });
    step("probes",
         [&]
         {
             report.CrcSupported = session->CRCSupported();
             session->ResetCRC();
             report.VerifySupported = session->VerifySupported();
             return true;
         });
    step("queries",
         [&]
         {
             // Answers are stored one by one, so those obtained before a failing query stay in the
             // report.
             report.Revision = session->GetRevision();
             report.Signature = session->GetSignature();
             report.FlashSize = session->GetFlashSize();
             report.BufferSize = session->GetBufferSize();
             return true;
         });
    // Without CRC support the step succeeds without asking the device; the verify step treats
    // missing support the same way.
    step("crc-before", [&] { return !report.CrcSupported || session->CheckCRC(); });
    step("program", [&] { return session->ProgramFlash(report.BufferSize, nullptr); });
    step("verify", [&] { return !report.VerifySupported || session->VerifyFlash(nullptr); });
    step("crc-after", [&] { return !report.CrcSupported || session->CheckCRC(); });
    // The assignment both records the answer and returns it, so a refused start becomes the failed
    // step "start" with the message "no".
    step("start", [&] { return report.Started = session->StartFirmware(); });

    // Taken before the cleanup below, which closes the port.
    report.PortOpenAtEnd = port->IsOpen();
    if (port->IsOpen())
    {
        try
        {
            port->PurgeBuffers();
            port->DrainOutput();
        }
        catch (const SerialError&)
        {
            // The step that failed has said what matters.
        }
        // Outside the try block, so the port is closed even when purging or draining throws a
        // SerialError.
        port->ClosePort();
    }
    return report;
}

} // namespace quarzel::test
