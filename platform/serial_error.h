#pragma once

#include <string>
#include <system_error>
#include <type_traits>

namespace quarzel
{

// Failures the port layer names itself; the operating system's own failures keep its codes in
// std::system_category() (errno, GetLastError).
enum class SerialErrc
{
    Timeout = 9997,     // output that stopped moving (a drain or a write past its bound)
    NotOpen = 9996,     // operation on a closed port
    HangUp = 9995,      // the device vanished (read end-of-file, EIO)
    Busy = 9994,        // another process holds the port
    NoSuchPort = 9993,  // the name maps to no device
    BadBaudRate = 9992, // rate the device cannot do
};

// The category of SerialErrc; its messages are the German texts the user sees.
const std::error_category& serial_category() noexcept;
std::error_code make_error_code(SerialErrc code) noexcept;

// A failure of the serial port layer: every port failure except a read's time-out. what() is the
// text with its context, not the standard "what: message" form.
class SerialError : public std::system_error
{
  public:
    // text: what the code means (the system's words for its codes); context, such as the port's
    // name, follows in brackets in what(). systemText: what the system itself said where the code
    // stands for it (the errno text behind a hang-up).
    SerialError(std::error_code code, const std::string& text, const std::string& context = {},
                std::string systemText = {});
    // One of our own codes, with its text from serial_category().
    explicit SerialError(SerialErrc code, const std::string& context = {}, std::string systemText = {});

    const char* what() const noexcept override { return m_what.c_str(); }
    // what() without the context.
    const std::string& text() const noexcept { return m_text; }
    // Empty where the system said nothing of its own.
    const std::string& systemText() const noexcept { return m_systemText; }

  private:
    std::string m_what;
    std::string m_text;
    std::string m_systemText;
};

// The device is gone: a hang-up, or what Windows reports on a pulled adapter.
bool IsConnectionLoss(const std::error_code& code);

} // namespace quarzel

template <> struct std::is_error_code_enum<quarzel::SerialErrc> : std::true_type
{
};
