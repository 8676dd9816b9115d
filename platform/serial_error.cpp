#include "platform/serial_error.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quarzel::serial_error
{

const char* OwnText(int code)
{
    switch (code)
    {
    case Ok:
        return "OK";
    case Timeout:
        return "Zeitüberschreitung";
    case NotOpen:
        return "Port nicht geöffnet";
    case HangUp:
        return "Verbindung zum Gerät unterbrochen";
    case Busy:
        return "Port wird bereits von einem anderen Programm benutzt";
    case NoSuchPort:
        return "Port nicht vorhanden";
    case BadBaudRate:
        return "Baudrate wird nicht unterstützt";
    default:
        return nullptr;
    }
}

bool IsConnectionLoss(int code)
{
#ifdef _WIN32
    // A pulled USB adapter fails the next call with one of these instead of a hang-up.
    if (code == ERROR_BAD_COMMAND || code == ERROR_ACCESS_DENIED || code == ERROR_DEVICE_NOT_CONNECTED)
        return true;
#endif
    return code == HangUp;
}

} // namespace quarzel::serial_error
