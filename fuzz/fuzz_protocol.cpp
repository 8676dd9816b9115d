// A whole bootloader session against a device whose answers are the fuzzer's bytes.
// Every failure must be one of the protocol's own messages or a port error, and the session must
// end within a bounded amount of (virtual) time.

#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/messages.h"
#include "platform/serial_error.h"
#include "protocol/bootloader_session.h"
#include "protocol/protocol_error.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_serial_port.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace
{

using namespace quarzel;

class Input
{
  public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_pos >= m_size; }
    std::uint8_t Take() { return Empty() ? 0 : m_data[m_pos++]; }
    std::string Take(std::size_t count)
    {
        std::string bytes;
        while (count-- > 0 && !Empty())
            bytes.push_back(static_cast<char>(m_data[m_pos++]));
        return bytes;
    }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsProtocolMessage(const std::string& m)
{
    const std::string crlf = "\r\n";
    const std::string timeout = i18n::Text(msg::rstimeout);
    if (m == timeout || m == timeout + crlf + i18n::Text(msg::rserrbusy) ||
        m == i18n::Text(msg::rserrtimeoutsync) || m == i18n::Text(msg::rserrrxinvalid) ||
        m == i18n::Text(msg::rserrnoack) || m == i18n::Text(msg::rserrpasswordempty) ||
        m == i18n::Text(msg::rserrpasswordpolicy))
        return true;
    const std::string record = "Ungültiger Datensatz empfangen (";
    if (m == record + i18n::Text(msg::rsflashsize) + ")" ||
        m == record + i18n::Text(msg::rstxbuffersize) + ")")
        return true;
    // The revision record error quotes the decimal text of the answer's bytes.
    const std::string revision = record + i18n::Text(msg::rsrevision) + ")" + crlf + "\"";
    if (StartsWith(m, revision) && EndsWith(m, "\""))
    {
        for (std::size_t i = revision.size(); i + 1 < m.size(); ++i)
            if (m[i] < '0' || m[i] > '9')
                return false;
        return true;
    }
    return false;
}

[[noreturn]] void Fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

void Step(const std::function<void()>& step)
{
    try
    {
        step();
    }
    catch (const ProtocolError& e)
    {
        if (!IsProtocolMessage(e.what()))
            Fail("undocumented message", e.what());
    }
    catch (const Exception& e)
    {
        // Every failure the protocol detects is typed.
        Fail("untyped failure", e.what());
    }
    catch (const SerialError&)
    {
        // The fake port's own failures are the device's doing, not the session's.
    }
    catch (const std::exception& e)
    {
        Fail("foreign exception", e.what());
    }
}

// Sum of the longest waits of every step (Connect with 4 attempts and the 3 s synchronisation,
// four queries of up to 258 bytes at 250 ms each, two transfers of at most 8 blocks, probes,
// CRC checks and the start), rounded up.
constexpr std::int64_t TimeBound = 300'000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    test::FakeClock clock;
    test::FakeSerialPort port(clock);

    const std::uint8_t options = in.Take();
    port.SetEcho(options & 0x01);
    if (options & 0x40)
        port.SetNoise(in.Take(), in.Take() * 4);
    const int imageSize = in.Take() % 65;
    const int blockSize = 8 + in.Take() % 25;
    int tries = in.Take() % 4;
    const std::string password = in.Take(in.Take() % 6);
    const std::string key = in.Take(in.Take() % 4);

    MemoryBuffer memory(256, true);
    for (int a = 0; a < imageSize; ++a)
        memory.SetByte(a, in.Take());

    // Each write of the host is answered by the next chunk: a control byte (length in the low
    // four bits, delay in the high four) and that many bytes.
    port.SetResponder(
        [&in](const std::string&, int& delayMs) -> std::string
        {
            if (in.Empty())
                return {};
            const std::uint8_t control = in.Take();
            delayMs = (control >> 4) * 20;
            return in.Take(control & 0x0F);
        });

    const StopToken stop;
    SessionSettings settings{.Port = &port,
                             .Password = password,
                             .FirmwareKey = key,
                             .KeyMode = static_cast<FirmwareKeyMode>((options >> 3) % 3),
                             .ToggleDTR = (options & 0x04) != 0,
                             .InvertCom = (options & 0x02) != 0};
    // A password the session refuses still gets the device's answers, on the default password.
    std::optional<BootloaderSession> made;
    Step([&] { made.emplace(memory, settings, clock, &stop); });
    if (!made)
    {
        settings.Password = DefaultPassword;
        made.emplace(memory, settings, clock, &stop);
    }
    BootloaderSession& session = *made;
    // The reports must stay within their totals whatever the device says.
    const ProgressReport progress = [](std::int32_t done, std::int32_t total)
    {
        if (done < 0 || done > total)
            Fail("progress", std::to_string(done) + "/" + std::to_string(total));
    };

    Step([&] { session.Connect(tries, progress); });
    if (tries < 0 || tries > 4)
        Fail("attempts", std::to_string(tries));
    Step([&] { session.CRCSupported(); });
    session.ResetCRC();
    Step([&] { session.VerifySupported(); });
    Step([&] { session.GetRevision(); });
    std::string signature;
    Step([&] { signature = session.GetSignature(); });
    (void)BootloaderSession::GetDeviceName(signature);
    Step([&] { session.GetFlashSize(); });
    Step([&] { session.GetBufferSize(); });
    Step([&] { session.CheckCRC(); });
    Step([&] { session.ProgramFlash(blockSize, progress); });
    if (session.CurrentAddress() < 0 || session.CurrentAddress() > imageSize)
        Fail("address", std::to_string(session.CurrentAddress()));
    Step([&] { session.VerifyFlash(progress); });
    Step([&] { session.CheckCRC(); });
    Step([&] { session.StartFirmware(); });

    if (clock.NowMs() >= TimeBound)
        Fail("virtual time", std::to_string(clock.NowMs()));
    if (port.Written().size() > 1'000'000)
        Fail("output", std::to_string(port.Written().size()));
    return 0;
}
