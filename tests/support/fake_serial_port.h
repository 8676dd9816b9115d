#pragma once

#include "platform/serial_error.h"
#include "platform/serial_port.h"
#include "tests/support/fake_clock.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace quarzel::test
{

// A scripted serial port on virtual time.
//
// The host side records every call and every byte written exactly as it goes on the wire (the
// session inverts before writing, so inversion is visible here). The device side sees the bytes
// when they leave the port: instantly by default, or at a line rate set with SetLineRate, in which
// case DrainOutput waits for them and PurgeBuffers discards those not yet sent. Device answers
// come from a script of steps ("after the host sent X, answer Y"), from an echo of every byte
// (one-wire line), from continuous noise, from bytes fed at a given time, or from a responder.
//
// Waiting reads (ReadByte, ReadBytes, WaitReadable) advance the clock to the arrival of the byte
// they return, or by their whole limit when nothing arrives (ReadByte then gives nothing, ReadBytes
// what came). Port failures throw SerialError with the fake's own English texts.
class FakeSerialPort final : public SerialPort
{
  public:
    enum class Op
    {
        OpenPort,
        ConfigurePort,
        SetDTR,
        WriteByte,
        WriteBytes,
        ReadByte,
        ReadBytes,
        WaitReadable,
        PurgeBuffers,
        DrainOutput,
        ClosePort,
    };

    struct Call
    {
        Op op;
        // Flag, DTR level, time limit or count, as the operation takes it.
        int arg = 0;
        // Written bytes, or the bytes a read returned.
        std::string data;
        // Virtual time when the call started.
        std::int64_t at = 0;
        // ReadByte, ReadBytes: the limit passed; WaitReadable: its result (1/0).
        int extra = 0;
    };

    explicit FakeSerialPort(FakeClock& clock);

    // ---- SerialPort ----
    void OpenPort(const std::string& name) override;
    void ConfigurePort(int baudRate, int dataBits, char parity, int stopBits, bool softFlow,
                       bool hardFlow) override;
    void SetDTR(bool asserted) override;
    void WriteByte(std::uint8_t value) override;
    void WriteBytes(const std::string& data) override;
    std::optional<std::uint8_t> ReadByte(int timeoutMs) override;
    std::string ReadBytes(int count, int timeoutMs) override;
    bool WaitReadable(int timeoutMs) override;
    void PurgeBuffers() override;
    void DrainOutput() override;
    bool IsOpen() const override { return m_open; }
    void ClosePort() noexcept override;
    std::string LibraryVersion() const override { return "fake serial port"; }

    // ---- device script ----

    // When the bytes the device received since the previous step end with trigger, the device
    // answers after delayMs. Steps run in order, each once; an empty trigger fires as soon as the
    // step is reached. An empty answer lets the step pass without an answer.
    void Then(const std::string& trigger, const std::string& answer, int delayMs = 0);
    // Every byte that leaves the port also arrives at the receiver (one-wire line).
    void SetEcho(bool echo) { m_echo = echo; }
    // From startMs on, one noise byte every periodMs arrives, without end (busy line).
    void SetNoise(std::uint8_t value, std::int64_t startMs = 0, int periodMs = 1);
    void StopNoise() { m_noise = false; }
    // Bytes that arrive at the given time, whatever the host does.
    void Feed(const std::string& bytes, std::int64_t atMs);
    // Called with the bytes of each write once they all left the port; what it returns arrives
    // delayMs (also set by it) later.
    using Responder = std::function<std::string(const std::string& written, int& delayMs)>;
    void SetResponder(Responder responder) { m_responder = std::move(responder); }
    // Baud rate of the line (10 bits per byte); 0: bytes leave instantly.
    void SetLineRate(int baud) { m_baud = baud; }

    // ---- faults ----

    // Every read (ReadByte, ReadBytes, WaitReadable) fails with this port error (none: no fault).
    void SetReadError(std::error_code code) { m_readError = code; }
    // Every write fails with this port error (none: no fault).
    void SetWriteError(std::error_code code) { m_writeError = code; }

    // The text the fake gives a code: "Device hung up" for a hang-up, "Error <n>" for unnamed ones.
    static std::string Text(std::error_code code);
    // Called at the start of every read; may throw anything.
    void SetReadHook(std::function<void()> hook) { m_readHook = std::move(hook); }

    // ---- records ----

    const std::vector<Call>& Calls() const { return m_calls; }
    // All bytes the host wrote, as on the wire.
    std::string Written() const;
    // One entry per WriteByte/WriteBytes call.
    std::vector<std::string> Writes() const;
    // Bytes that left the port and reached the device, in order.
    const std::string& Delivered() const { return m_delivered; }
    // Steps of the script not reached yet.
    std::size_t PendingSteps() const { return m_steps.size() - m_step; }
    // Received bytes not yet read.
    std::size_t Unread() const { return m_rx.size(); }
    void ClearCalls() { m_calls.clear(); }

  private:
    struct TxByte
    {
        std::int64_t leaveAt;
        std::uint8_t value;
        // Index of the write call; the responder sees each call as one unit.
        std::size_t write;
        bool lastOfWrite;
    };
    struct RxByte
    {
        std::int64_t at;
        std::uint8_t value;
    };
    struct Step
    {
        std::string trigger;
        std::string answer;
        int delayMs;
    };

    void Write(Op op, const std::string& data);
    // Lets the device take every byte that left the port up to the given time.
    void DeliverUntil(std::int64_t time);
    void Deliver(const TxByte& byte);
    void Arrive(std::int64_t at, const std::string& bytes);
    void RunSteps(std::int64_t at);
    // Arrival time of the next byte the host can read, if it comes no later than limit.
    bool NextArrival(std::int64_t limit, std::int64_t& at);
    std::uint8_t TakeNext(std::int64_t at);
    // Throws the fault a read meets, if any.
    void ReadFault();
    void CheckOpen() const;
    [[noreturn]] static void Fail(std::error_code code, const std::string& context = {});
    Call& Record(Op op, int arg, const std::string& data = {});

    FakeClock& m_clock;
    bool m_open = true;
    int m_baud = 0;
    std::int64_t m_txFreeUs = 0;
    std::deque<TxByte> m_tx;
    std::deque<RxByte> m_rx;
    std::vector<Call> m_calls;
    std::string m_delivered;
    std::size_t m_writeCount = 0;
    std::string m_currentWrite;

    std::vector<Step> m_steps;
    std::size_t m_step = 0;
    std::string m_sinceStep;
    bool m_echo = false;
    bool m_noise = false;
    std::uint8_t m_noiseValue = 0;
    std::int64_t m_noiseNext = 0;
    int m_noisePeriod = 1;
    Responder m_responder;

    std::error_code m_readError;
    std::error_code m_writeError;
    std::function<void()> m_readHook;
};

// Bytes written as hex text, "A5 06 FB 52", for readable failure output.
std::string Hex(const std::string& bytes);
// Bytes from a hex text, "A5 06" -> "\xA5\x06".
std::string Bytes(const std::string& hex);

} // namespace quarzel::test
