#pragma once

#include "platform/serial_error.h"

#include <string>

namespace quarzel
{

// The error policy every serial port follows (see SerialPort): a failure records its code and,
// with raising switched on, throws SerialError; a success clears the code.
class SerialErrorPolicy
{
  public:
    void SetRaise(bool raise) { m_raise = raise; }
    bool Raise() const { return m_raise; }
    int LastError() const { return m_lastError; }

    void Succeed() { m_lastError = serial_error::Ok; }
    // Records a code that answers a question (the port is not readable) and is never thrown.
    void Note(int code) { m_lastError = code; }
    // Returns false (for call chains) when it does not throw.
    bool Fail(int code, const std::string& description, const std::string& systemText = {})
    {
        m_lastError = code;
        if (m_raise)
            throw SerialError(code, description, systemText);
        return false;
    }

  private:
    bool m_raise = false;
    int m_lastError = serial_error::Ok;
};

} // namespace quarzel
