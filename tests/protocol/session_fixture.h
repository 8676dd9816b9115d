#pragma once

#include "i18n/exception.h"
#include "protocol/bootloader_session.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_serial_port.h"

#include <gtest/gtest.h>

#include "tests/support/serial_error_of.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace quarzel
{

struct BootloaderSessionTestAccess
{
    static void UpdateCRC(BootloaderSession& s, std::uint8_t value) { s.UpdateCRC(value); }
    static void SendByte(BootloaderSession& s, std::uint8_t value) { s.SendByte(value); }
    static void SendData(BootloaderSession& s, const std::string& data) { s.SendData(data); }
    static std::optional<std::uint8_t> ReceiveByte(BootloaderSession& s, int timeoutMs)
    {
        return s.ReceiveByte(timeoutMs);
    }
    static void ReadEcho(BootloaderSession& s, int count) { s.ReadEcho(count); }
    // A password construction would refuse, to see that the session still sends nothing with it.
    static void ForcePassword(BootloaderSession& s, const std::string& password)
    {
        s.m_settings.Password = password;
    }
    // The results as a connection or a transfer would have left them.
    static void SetWire(BootloaderSession& s, WireMode wire) { s.m_wire = wire; }
    static void SetCrc(BootloaderSession& s, std::uint16_t crc) { s.m_crc = crc; }
};

namespace test
{

// The port calls in short form, to compare whole exchanges at a glance:
// b = WriteByte, w<n> = WriteBytes of n bytes, r<ms> = ReadByte, e<n> = ReadBytes (echo),
// ? = WaitReadable, P = PurgeBuffers, D = DrainOutput, T0/T1 = DTR.
inline std::string Trace(const FakeSerialPort& port)
{
    std::string trace;
    for (const auto& call : port.Calls())
    {
        std::string token;
        using Op = FakeSerialPort::Op;
        switch (call.op)
        {
        case Op::WriteByte:
            token = "b";
            break;
        case Op::WriteBytes:
            token = "w" + std::to_string(call.arg);
            break;
        case Op::ReadByte:
            token = "r" + std::to_string(call.arg);
            break;
        case Op::ReadBytes:
            token = "e" + std::to_string(call.arg);
            break;
        case Op::WaitReadable:
            token = "?";
            break;
        case Op::PurgeBuffers:
            token = "P";
            break;
        case Op::DrainOutput:
            token = "D";
            break;
        case Op::SetDTR:
            token = "T" + std::to_string(call.arg);
            break;
        default:
            token = "?op";
            break;
        }
        if (!trace.empty())
            trace += ' ';
        trace += token;
    }
    return trace;
}

// Default settings on port.
inline SessionSettings OnPort(SerialPort& port)
{
    SessionSettings settings;
    settings.Port = &port;
    return settings;
}

// A session on a fake port and a fake clock, with an image buffer and a stop token.
class SessionTest : public ::testing::Test
{
  protected:
    SessionTest()
        : port(clock), memory(MaxMemorySize, true), made(std::in_place, memory, OnPort(port), clock, &stop),
          session(*made)
    {
    }

    // Makes the session anew on the fixture's port, its settings changed by change.
    void Configure(const std::function<void(SessionSettings&)>& change)
    {
        SessionSettings settings = OnPort(port);
        change(settings);
        made.emplace(memory, std::move(settings), clock, &stop);
    }

    // Image of size bytes, none of them an escaped value.
    void FillImage(int size, std::uint8_t base = 0x20)
    {
        for (int i = 0; i < size; ++i)
            memory.SetByte(i, static_cast<std::uint8_t>(base + i % 64));
    }

    // The message of the Exception that fn throws; fails the test when it throws nothing else.
    static std::string MessageOf(const std::function<void()>& fn)
    {
        try
        {
            fn();
        }
        catch (const Exception& e)
        {
            return e.what();
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << "unexpected exception type: " << e.what();
            return {};
        }
        ADD_FAILURE() << "no exception";
        return {};
    }

    // The ProtocolError that fn throws; fails the test when it throws anything else.
    static ProtocolError FailureOf(const std::function<void()>& fn)
    {
        try
        {
            fn();
        }
        catch (const ProtocolError& e)
        {
            return e;
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << "unexpected exception type: " << e.what();
            return ProtocolError(ProtocolFailure::InvalidData);
        }
        ADD_FAILURE() << "no exception";
        return ProtocolError(ProtocolFailure::InvalidData);
    }

    FakeClock clock;
    FakeSerialPort port;
    MemoryBuffer memory;
    StopToken stop;
    std::optional<BootloaderSession> made;
    BootloaderSession& session;
};

// The numbers a session reported, as its last report left them.
struct ProgressRecord
{
    ProgressReport Report()
    {
        return [this](std::int32_t done, std::int32_t total)
        {
            Done = done;
            Total = total;
        };
    }
    std::int32_t Done = 0;
    std::int32_t Total = 0;
};

inline const std::string Timeout = "Zeitüberschreitung";
inline const std::string RxInvalid = "Ungültige Daten empfangen";
inline const std::string NoAck = "Abschluss der Übertragung nicht bestätigt";

} // namespace test
} // namespace quarzel
