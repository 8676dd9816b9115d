#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace quarzel
{

// A failure of the serial port layer (the port's own exception type), with the port's error code.
class SerialError : public std::runtime_error
{
  public:
    SerialError(int code, const std::string& description, std::string systemText = {})
        : std::runtime_error(description), m_code(code), m_systemText(std::move(systemText))
    {
    }
    int code() const { return m_code; }
    // What the system itself said where the code stands for it (the errno text behind a hang-up);
    // empty otherwise.
    const std::string& systemText() const { return m_systemText; }

  private:
    int m_code;
    std::string m_systemText;
};

// Error codes the port layer reports besides the operating system's own codes.
namespace serial_error
{
inline constexpr int Ok = 0;
inline constexpr int Timeout = 9997;     // a receive found nothing within its limit
inline constexpr int NotOpen = 9996;     // operation on a closed port
inline constexpr int HangUp = 9995;      // the device vanished (read end-of-file, EIO)
inline constexpr int Busy = 9994;        // another process holds the port
inline constexpr int NoSuchPort = 9993;  // the name maps to no device
inline constexpr int BadBaudRate = 9992; // rate the device cannot do

// Text of 0 ("OK") and of the codes above; nullptr for the operating system's own codes.
const char* OwnText(int code);

// The device is gone: a hang-up, or what Windows reports on a pulled adapter.
bool IsConnectionLoss(int code);
} // namespace serial_error

} // namespace quarzel
