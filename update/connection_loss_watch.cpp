/*
 * Forwards calls to the watched port and keeps the text of the first connection loss in m_lost.
 * Watch runs a call and passes its error code, whether left behind or thrown, to Note, which
 * decides if it counts. OpenPort bypasses Watch and clears the record, so each opening starts
 * afresh.
 */
#include "update/connection_loss_watch.h"

#include "platform/serial_error.h"

#include <type_traits>

namespace quarzel
{

// A void result cannot be held in a variable, hence the two branches; the other one keeps the
// result so that the error code is read after the call and before returning.
template <typename Call> auto ConnectionLossWatch::Watch(Call call)
{
    try
    {
        if constexpr (std::is_void_v<decltype(call())>)
        {
            call();
            Note(m_port.LastErrorCode(), {});
        }
        else
        {
            auto result = call();
            Note(m_port.LastErrorCode(), {});
            return result;
        }
    }
    catch (const SerialError& e)
    {
        // Only recorded here; the caller still gets the same exception.
        Note(e.code(), e.systemText().empty() ? std::string(e.what()) : e.systemText());
        throw;
    }
}

void ConnectionLossWatch::Note(int code, const std::string& systemText)
{
    // An empty m_lost means no loss yet, so later errors cannot overwrite the first text.
    if (!m_lost.empty() || !serial_error::IsConnectionLoss(code))
        return;
    // Calls that return normally bring no text, so the port describes the code.
    m_lost = systemText.empty() ? m_port.GetErrorDesc(code) : systemText;
}

void ConnectionLossWatch::OpenPort(const std::string& name)
{
    // A refused open is no loss (Windows says "access denied" for a port in use); watching starts
    // with the open port.
    m_lost.clear();
    m_port.OpenPort(name);
}

void ConnectionLossWatch::ConfigurePort(int baudRate, int dataBits, char parity, int stopBits, bool softFlow,
                                        bool hardFlow)
{
    Watch([&] { m_port.ConfigurePort(baudRate, dataBits, parity, stopBits, softFlow, hardFlow); });
}

void ConnectionLossWatch::SetDTR(bool asserted)
{
    Watch([&] { m_port.SetDTR(asserted); });
}

void ConnectionLossWatch::WriteByte(std::uint8_t value)
{
    Watch([&] { m_port.WriteByte(value); });
}

void ConnectionLossWatch::WriteBytes(const std::string& data)
{
    Watch([&] { m_port.WriteBytes(data); });
}

std::uint8_t ConnectionLossWatch::ReadByte(int timeoutMs)
{
    return Watch([&] { return m_port.ReadByte(timeoutMs); });
}

std::string ConnectionLossWatch::ReadBytes(int count, int timeoutMs)
{
    return Watch([&] { return m_port.ReadBytes(count, timeoutMs); });
}

bool ConnectionLossWatch::WaitReadable(int timeoutMs)
{
    return Watch([&] { return m_port.WaitReadable(timeoutMs); });
}

void ConnectionLossWatch::PurgeBuffers()
{
    Watch([&] { m_port.PurgeBuffers(); });
}

void ConnectionLossWatch::DrainOutput()
{
    Watch([&] { m_port.DrainOutput(); });
}

} // namespace quarzel
