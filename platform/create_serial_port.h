#pragma once

#include "platform/serial_port.h"

#include <memory>

namespace quarzel
{

// A closed port of the platform's serial layer (POSIX termios or Win32), errors not raising.
std::unique_ptr<SerialPort> CreateSerialPort();

} // namespace quarzel
