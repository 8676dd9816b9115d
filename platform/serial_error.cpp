/*
 * Gives the serial layer's own failures a std::error_code category with translated texts, and
 * builds the exception that carries them. A SerialErrc becomes an error_code through
 * make_error_code; SerialError adds context and the system's words; IsConnectionLoss sorts the
 * codes afterwards.
 */
#include "platform/serial_error.h"

#include "i18n/catalogue.h"

#include <utility>

#ifdef _WIN32
#include "platform/win32_windows.h"
#endif

namespace quarzel
{
namespace
{

class SerialCategory final : public std::error_category
{
  public:
    const char* name() const noexcept override { return "serial"; }
    std::string message(int code) const override
    {
        switch (static_cast<SerialErrc>(code))
        {
        case SerialErrc::Timeout:
            return i18n::Text(msg::rsserialtimeout);
        case SerialErrc::NotOpen:
            return i18n::Text(msg::rsserialnotopen);
        case SerialErrc::HangUp:
            return i18n::Text(msg::rsserialhangup);
        case SerialErrc::Busy:
            return i18n::Text(msg::rsserialbusy);
        case SerialErrc::NoSuchPort:
            return i18n::Text(msg::rsserialnosuchport);
        case SerialErrc::BadBaudRate:
            return i18n::Text(msg::rsserialbadbaudrate);
        }
        // Reached by values outside the enumeration, which an error_code can still carry in this
        // category.
        return code == 0 ? "OK" : std::generic_category().message(code);
    }
};

std::string WithContext(const std::string& text, const std::string& context)
{
    return context.empty() ? text : text + " (" + context + ")";
}

} // namespace

const std::error_category& serial_category() noexcept
{
    // One shared object is needed because error categories compare by address; a second instance
    // would make equal codes differ.
    static const SerialCategory category;
    return category;
}

std::error_code make_error_code(SerialErrc code) noexcept
{
    return {static_cast<int>(code), serial_category()};
}

// The base class appends the code's message to its own what(), so the text shown is kept in
// m_what: "text (context)", or the text alone when the context is empty.
SerialError::SerialError(std::error_code code, const std::string& text, const std::string& context,
                         std::string systemText)
    : std::system_error(code, text), m_what(WithContext(text, context)), m_text(text),
      m_systemText(std::move(systemText))
{
}

SerialError::SerialError(SerialErrc code, const std::string& context, std::string systemText)
    : SerialError(make_error_code(code), serial_category().message(static_cast<int>(code)), context,
                  std::move(systemText))
{
}

bool IsConnectionLoss(const std::error_code& code)
{
#ifdef _WIN32
    // A pulled USB adapter fails the next call with one of these instead of a hang-up.
    if (code.category() == std::system_category() &&
        (code.value() == ERROR_BAD_COMMAND || code.value() == ERROR_ACCESS_DENIED ||
         code.value() == ERROR_DEVICE_NOT_CONNECTED))
        return true;
#endif
    // The enumerator converts to an error_code, so category and value must both match; a plain EIO
    // in the system category does not count here.
    return code == SerialErrc::HangUp;
}

} // namespace quarzel
