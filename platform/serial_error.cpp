#include "platform/serial_error.h"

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

} // namespace quarzel::serial_error
