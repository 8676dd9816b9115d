#include "platform/win32_serial_port.h"

#include "i18n/catalogue.h"
#include "i18n/format.h"
#include "platform/create_serial_port.h"

#include "platform/win32_windows.h"

#include "platform/win32_text.h"
// winspool.h names a function ConfigurePort; keep the macro away from our method.
#undef ConfigurePort

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

namespace quarzel
{
namespace
{

// Longest time one WriteFile may block (the write deadlock limit of the port).
constexpr DWORD WriteTimeoutMs = 30000;
constexpr std::size_t ReadChunk = 4096;

HANDLE Handle(void* h)
{
    return static_cast<HANDLE>(h);
}

// The system's own text for a Windows error code, in the system's language, as UTF-8.
std::string SystemErrorText(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer)
    {
        text = WideToUtf8(buffer, length);
        while (!text.empty() &&
               (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
            text.pop_back();
    }
    if (buffer)
        LocalFree(buffer);
    if (text.empty())
        text = Format(msg::rserrwindowscode, {static_cast<unsigned long>(code)});
    return text;
}

std::int64_t NowMs()
{
    return static_cast<std::int64_t>(GetTickCount64());
}

} // namespace

Win32SerialPort::~Win32SerialPort()
{
    if (m_handle)
        CloseHandle(Handle(m_handle));
}

void Win32SerialPort::Fail(unsigned long code, const std::string& context)
{
    const std::string text = SystemErrorText(code);
    throw SerialError(std::error_code(static_cast<int>(code), std::system_category()), text, context, text);
}

void Win32SerialPort::FailWithLastError(const std::string& context)
{
    const DWORD code = GetLastError();
    Fail(code == 0 ? ERROR_GEN_FAILURE : code, context);
}

void Win32SerialPort::CheckOpen() const
{
    if (!m_handle)
        throw SerialError(SerialErrc::NotOpen);
}

void Win32SerialPort::OpenPort(const std::string& name)
{
    if (m_handle)
        ClosePort();
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        FailWithLastError();
    m_handle = h;
    m_readAhead.clear();
    m_readPos = 0;
    m_readTimeoutValid = false;
    m_charTimeUs = 0;
    SetupComm(h, ReadChunk, ReadChunk);
    SetReadTimeout(0);
}

void Win32SerialPort::ConfigurePort(int baudRate, int dataBits, char parity, int stopBits, bool softFlow,
                                    bool hardFlow)
{
    CheckOpen();
    if (baudRate <= 0)
        throw SerialError(SerialErrc::BadBaudRate, std::to_string(baudRate));
    // Checked here, as the POSIX port does: the driver would take some of these silently.
    const std::error_code invalid = std::make_error_code(std::errc::invalid_argument);
    if (dataBits < 5 || dataBits > 8)
        throw SerialError(invalid, invalid.message(), i18n::Text(msg::rsserialdatabits));
    if (stopBits < 0 || stopBits > 2)
        throw SerialError(invalid, invalid.message(), i18n::Text(msg::rsserialstopbits));
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!GetCommState(Handle(m_handle), &dcb))
        FailWithLastError();
    dcb.BaudRate = static_cast<DWORD>(baudRate);
    dcb.ByteSize = static_cast<BYTE>(dataBits);
    switch (parity)
    {
    case 'N':
    case 'n':
        dcb.Parity = NOPARITY;
        break;
    case 'O':
    case 'o':
        dcb.Parity = ODDPARITY;
        break;
    case 'E':
    case 'e':
        dcb.Parity = EVENPARITY;
        break;
    default:
        throw SerialError(invalid, invalid.message(), i18n::Text(msg::rsserialparity));
    }
    dcb.fParity = dcb.Parity != NOPARITY;
    dcb.StopBits = stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = hardFlow;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fRtsControl = hardFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fOutX = softFlow;
    dcb.fInX = softFlow;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = ReadChunk / 4;
    dcb.XoffLim = ReadChunk / 4;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(Handle(m_handle), &dcb))
        FailWithLastError();
    const int bits = 1 + dataBits + (dcb.Parity == NOPARITY ? 0 : 1) + (stopBits == 2 ? 2 : 1);
    m_charTimeUs = bits * 1e6 / baudRate;
}

void Win32SerialPort::SetDTR(bool asserted)
{
    CheckOpen();
    if (!EscapeCommFunction(Handle(m_handle), asserted ? SETDTR : CLRDTR))
    {
        // A port without modem control lines (Wine's COM port on a pseudo-terminal) has no DTR to
        // pulse; the pulse is an optional reset aid, so that is not a failure of the port.
        if (GetLastError() == ERROR_NOT_SUPPORTED)
            return;
        FailWithLastError();
    }
}

void Win32SerialPort::SetReadTimeout(std::uint32_t timeoutMs)
{
    if (m_readTimeoutValid && m_readTimeout == timeoutMs)
        return;
    COMMTIMEOUTS timeouts{};
    if (timeoutMs == 0)
    {
        // Return at once with whatever has arrived.
        timeouts.ReadIntervalTimeout = MAXDWORD;
    }
    else
    {
        // Return when the requested bytes are there or after timeoutMs in all.
        timeouts.ReadTotalTimeoutConstant = std::min<DWORD>(timeoutMs, MAXDWORD - 1);
    }
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = WriteTimeoutMs;
    if (!SetCommTimeouts(Handle(m_handle), &timeouts))
    {
        m_readTimeoutValid = false;
        FailWithLastError();
    }
    m_readTimeout = timeoutMs;
    m_readTimeoutValid = true;
}

void Win32SerialPort::WriteRaw(const char* data, std::size_t size)
{
    CheckOpen();
    // In slices of at most StopSliceMs line time: WriteFile blocks until its bytes are queued, and
    // a stop must be seen while a long block goes out.
    const std::size_t slice =
        m_charTimeUs > 0
            ? std::max<std::size_t>(1, static_cast<std::size_t>(StopSliceMs * 1000 / m_charTimeUs))
            : 0x10000000;
    std::size_t done = 0;
    while (done < size)
    {
        if (done > 0)
            ThrowIfStopped();
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, slice));
        if (!WriteFile(Handle(m_handle), data + done, chunk, &written, nullptr))
            FailWithLastError("write");
        if (written == 0)
            throw SerialError(SerialErrc::Timeout, i18n::Text(msg::rsserialoutput));
        done += written;
    }
}

void Win32SerialPort::WriteByte(std::uint8_t value)
{
    const char byte = static_cast<char>(value);
    WriteRaw(&byte, 1);
}

void Win32SerialPort::WriteBytes(const std::string& data)
{
    WriteRaw(data.data(), data.size());
}

void Win32SerialPort::ReadInto(std::size_t count, std::uint32_t timeoutMs)
{
    SetReadTimeout(timeoutMs);
    const std::size_t old = m_readAhead.size();
    m_readAhead.resize(old + count);
    DWORD got = 0;
    const BOOL ok =
        ReadFile(Handle(m_handle), m_readAhead.data() + old, static_cast<DWORD>(count), &got, nullptr);
    m_readAhead.resize(old + (ok ? got : 0));
    if (!ok)
        FailWithLastError("read");
}

void Win32SerialPort::FillReadAhead(std::size_t wanted, int timeoutMs)
{
    if (m_readPos > 0 && m_readPos == m_readAhead.size())
    {
        m_readAhead.clear();
        m_readPos = 0;
    }
    // First take everything the driver holds already, without waiting.
    ReadInto(ReadChunk, 0);
    // Then wait for exactly the missing bytes: a read with a total time limit returns as soon as
    // its buffer is full. (The "return on the first byte" mode, interval and multiplier at MAXDWORD,
    // is not honoured by Wine, which waits out the whole limit.)
    const std::int64_t deadline = NowMs() + std::max(timeoutMs, 0);
    while (ReadAheadSize() < wanted)
    {
        const std::int64_t remaining = deadline - NowMs();
        if (remaining <= 0)
            break;
        ReadInto(wanted - ReadAheadSize(),
                 static_cast<std::uint32_t>(std::min<std::int64_t>(remaining, StopSliceMs)));
        if (ReadAheadSize() < wanted)
            ThrowIfStopped();
    }
}

std::optional<std::uint8_t> Win32SerialPort::ReadByte(int timeoutMs)
{
    CheckOpen();
    if (ReadAheadSize() == 0)
        FillReadAhead(1, timeoutMs);
    if (ReadAheadSize() == 0)
        return std::nullopt;
    return static_cast<std::uint8_t>(m_readAhead[m_readPos++]);
}

std::string Win32SerialPort::ReadBytes(int count, int timeoutMs)
{
    CheckOpen();
    std::string result;
    if (count <= 0)
        return result;
    const std::size_t wanted = static_cast<std::size_t>(count);
    if (ReadAheadSize() < wanted)
        FillReadAhead(wanted, timeoutMs);
    const std::size_t take = std::min(wanted, ReadAheadSize());
    result.assign(m_readAhead, m_readPos, take);
    m_readPos += take;
    return result;
}

bool Win32SerialPort::WaitReadable(int timeoutMs)
{
    CheckOpen();
    if (ReadAheadSize() == 0)
        FillReadAhead(1, timeoutMs);
    return ReadAheadSize() > 0;
}

void Win32SerialPort::PurgeBuffers()
{
    CheckOpen();
    m_readAhead.clear();
    m_readPos = 0;
    if (!PurgeComm(Handle(m_handle), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
        FailWithLastError();
}

unsigned long Win32SerialPort::OutputQueued()
{
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(Handle(m_handle), &errors, &status))
        FailWithLastError();
    return status.cbOutQue;
}

void Win32SerialPort::DrainOutput()
{
    CheckOpen();
    // FlushFileBuffers waits without a limit on a line held by flow control (and under Wine drops
    // what is queued), so first wait for the driver's queue ourselves, bounded as on POSIX: a line
    // that moves drains at its rate; one that stops moving is reported, not waited on.
    using Clock = std::chrono::steady_clock;
    auto bound = [&](unsigned long queued)
    {
        return Clock::now() +
               std::chrono::microseconds(static_cast<std::int64_t>(2 * queued * m_charTimeUs)) +
               std::chrono::seconds(1);
    };
    unsigned long lastQueued = 0;
    auto deadline = Clock::now();
    for (bool first = true;; first = false)
    {
        const unsigned long queued = OutputQueued();
        if (queued == 0)
            break;
        if (first || queued < lastQueued)
            deadline = bound(queued);
        lastQueued = queued;
        if (Clock::now() > deadline)
            throw SerialError(SerialErrc::Timeout, i18n::Text(msg::rsserialoutput));
        auto pause = std::chrono::microseconds(static_cast<std::int64_t>(queued * m_charTimeUs));
        std::this_thread::sleep_for(std::clamp<std::chrono::microseconds>(pause, std::chrono::milliseconds(1),
                                                                          std::chrono::milliseconds(10)));
        ThrowIfStopped();
    }
    if (!FlushFileBuffers(Handle(m_handle)))
        FailWithLastError();
}

void Win32SerialPort::ClosePort() noexcept
{
    if (m_handle)
    {
        CloseHandle(Handle(m_handle));
        m_handle = nullptr;
    }
    m_readAhead.clear();
    m_readPos = 0;
    m_readTimeoutValid = false;
}

std::string Win32SerialPort::LibraryVersion() const
{
    return "Quarzel serial 1.0 (Win32)";
}

std::unique_ptr<SerialPort> CreateSerialPort()
{
    return std::make_unique<Win32SerialPort>();
}

} // namespace quarzel
