#pragma once

#include "sim/device_options.h"

#include <string>

namespace quarzel::sim
{

// The device plus the line it sits on and how the simulator runs.
struct SimulatorOptions
{
    DeviceOptions Device;
    std::string TtyPath;  // empty: a new pseudo-terminal
    int ComNumber = 0;    // register the pseudo-terminal as COM<n> (0: not)
    bool OneWire = false; // the line echoes every byte the host sends
    bool Invert = false;  // every byte is complemented on the line, both ways
    bool EchoInverted = false; // the one-wire echo comes back complemented (an inverting receive path)
    int BaudRate = 0;     // pace the line at this rate (0: as fast as the pseudo-terminal goes)
    int LatencyTimerMs = 0;       // a USB adapter holds the device's bytes this long (0: no adapter)
    std::string LatencyTimerFile; // the adapter's timer stands in this file, which the host may write
    std::string FlashOut; // write the programmed flash here
    bool Once = false;    // end after the host started the firmware or closed the line
    bool Log = false;     // trace the line on stderr
};

} // namespace quarzel::sim
