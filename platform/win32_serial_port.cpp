#include "platform/win32_serial_port.h"

#include "platform/create_serial_port.h"
#include "platform/serial_error.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win32_text.h"
// winspool.h names a function ConfigurePort; keep the macro away from our method.
#undef ConfigurePort

#include <algorithm>
#include <cctype>
#include <memory>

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
        text = "Windows-Fehler " + std::to_string(code);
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

bool Win32SerialPort::Fail(int code)
{
    return m_errors.Fail(code, GetErrorDesc(code));
}

bool Win32SerialPort::FailWithLastError()
{
    const DWORD code = GetLastError();
    return Fail(code == 0 ? ERROR_GEN_FAILURE : static_cast<int>(code));
}

bool Win32SerialPort::CheckOpen()
{
    if (!m_handle)
        return Fail(serial_error::NotOpen);
    return true;
}

void Win32SerialPort::OpenPort(const std::string& name)
{
    if (m_handle)
        ClosePort();
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        FailWithLastError();
        return;
    }
    m_handle = h;
    m_readAhead.clear();
    m_readPos = 0;
    m_readTimeoutValid = false;
    SetupComm(h, ReadChunk, ReadChunk);
    if (!SetReadTimeout(0))
        return;
    m_errors.Succeed();
}

void Win32SerialPort::ConfigurePort(int baudRate, int dataBits, char parity, int stopBits, bool softFlow,
                                    bool hardFlow)
{
    if (!CheckOpen())
        return;
    if (baudRate <= 0)
    {
        Fail(serial_error::BadBaudRate);
        return;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (!GetCommState(Handle(m_handle), &dcb))
    {
        FailWithLastError();
        return;
    }
    dcb.BaudRate = static_cast<DWORD>(baudRate);
    dcb.ByteSize = static_cast<BYTE>(dataBits);
    switch (parity)
    {
    case 'O':
    case 'o':
        dcb.Parity = ODDPARITY;
        break;
    case 'E':
    case 'e':
        dcb.Parity = EVENPARITY;
        break;
    case 'M':
    case 'm':
        dcb.Parity = MARKPARITY;
        break;
    case 'S':
    case 's':
        dcb.Parity = SPACEPARITY;
        break;
    default:
        dcb.Parity = NOPARITY;
        break;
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
    {
        FailWithLastError();
        return;
    }
    m_errors.Succeed();
}

void Win32SerialPort::SetDTR(bool asserted)
{
    if (!CheckOpen())
        return;
    if (!EscapeCommFunction(Handle(m_handle), asserted ? SETDTR : CLRDTR))
    {
        // A port without modem control lines (Wine's COM port on a pseudo-terminal) has no DTR to
        // pulse; the pulse is an optional reset aid, so that is not a failure of the port.
        if (GetLastError() == ERROR_NOT_SUPPORTED)
        {
            m_errors.Succeed();
            return;
        }
        FailWithLastError();
        return;
    }
    m_errors.Succeed();
}

bool Win32SerialPort::SetReadTimeout(std::uint32_t timeoutMs)
{
    if (m_readTimeoutValid && m_readTimeout == timeoutMs)
        return true;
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
        return FailWithLastError();
    }
    m_readTimeout = timeoutMs;
    m_readTimeoutValid = true;
    return true;
}

bool Win32SerialPort::WriteRaw(const char* data, std::size_t size)
{
    if (!CheckOpen())
        return false;
    std::size_t done = 0;
    while (done < size)
    {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 0x10000000));
        if (!WriteFile(Handle(m_handle), data + done, chunk, &written, nullptr))
            return FailWithLastError();
        if (written == 0)
            return Fail(serial_error::Timeout);
        done += written;
    }
    m_errors.Succeed();
    return true;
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

bool Win32SerialPort::ReadInto(std::size_t count, std::uint32_t timeoutMs)
{
    if (!SetReadTimeout(timeoutMs))
        return false;
    const std::size_t old = m_readAhead.size();
    m_readAhead.resize(old + count);
    DWORD got = 0;
    const BOOL ok =
        ReadFile(Handle(m_handle), m_readAhead.data() + old, static_cast<DWORD>(count), &got, nullptr);
    m_readAhead.resize(old + (ok ? got : 0));
    return ok ? true : FailWithLastError();
}

bool Win32SerialPort::FillReadAhead(std::size_t wanted, int timeoutMs)
{
    if (m_readPos > 0 && m_readPos == m_readAhead.size())
    {
        m_readAhead.clear();
        m_readPos = 0;
    }
    // First take everything the driver holds already, without waiting.
    if (!ReadInto(ReadChunk, 0))
        return false;
    // Then wait for exactly the missing bytes: a read with a total time limit returns as soon as
    // its buffer is full. (The "return on the first byte" mode, interval and multiplier at MAXDWORD,
    // is not honoured by Wine, which waits out the whole limit.)
    const std::int64_t deadline = NowMs() + std::max(timeoutMs, 0);
    while (ReadAheadSize() < wanted)
    {
        const std::int64_t remaining = deadline - NowMs();
        if (remaining <= 0)
            break;
        if (!ReadInto(wanted - ReadAheadSize(), static_cast<std::uint32_t>(remaining)))
            return false;
    }
    return true;
}

std::uint8_t Win32SerialPort::ReadByte(int timeoutMs)
{
    if (!CheckOpen())
        return 0;
    if (ReadAheadSize() == 0)
    {
        if (!FillReadAhead(1, timeoutMs))
            return 0;
        if (ReadAheadSize() == 0)
        {
            Fail(serial_error::Timeout);
            return 0;
        }
    }
    m_errors.Succeed();
    return static_cast<std::uint8_t>(m_readAhead[m_readPos++]);
}

std::string Win32SerialPort::ReadBytes(int count, int timeoutMs)
{
    std::string result;
    if (!CheckOpen())
        return result;
    if (count <= 0)
    {
        m_errors.Succeed();
        return result;
    }
    const std::size_t wanted = static_cast<std::size_t>(count);
    if (ReadAheadSize() < wanted && !FillReadAhead(wanted, timeoutMs))
        return result;
    const std::size_t take = std::min(wanted, ReadAheadSize());
    result.assign(m_readAhead, m_readPos, take);
    m_readPos += take;
    if (result.size() < wanted)
    {
        Fail(serial_error::Timeout);
        return result;
    }
    m_errors.Succeed();
    return result;
}

bool Win32SerialPort::WaitReadable(int timeoutMs)
{
    if (!CheckOpen())
        return false;
    if (ReadAheadSize() == 0 && !FillReadAhead(1, timeoutMs))
        return false;
    m_errors.Succeed();
    return ReadAheadSize() > 0;
}

void Win32SerialPort::PurgeBuffers()
{
    if (!CheckOpen())
        return;
    m_readAhead.clear();
    m_readPos = 0;
    if (!PurgeComm(Handle(m_handle), PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
    {
        FailWithLastError();
        return;
    }
    m_errors.Succeed();
}

void Win32SerialPort::DrainOutput()
{
    if (!CheckOpen())
        return;
    if (!FlushFileBuffers(Handle(m_handle)))
    {
        FailWithLastError();
        return;
    }
    m_errors.Succeed();
}

std::string Win32SerialPort::GetErrorDesc(int code) const
{
    if (const char* own = serial_error::OwnText(code))
        return own;
    return SystemErrorText(static_cast<DWORD>(code));
}

void Win32SerialPort::ClosePort()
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
