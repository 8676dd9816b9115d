#pragma once

#include "sim/device_fault.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarzel::sim
{

// What the simulated bootloader device is and how it misbehaves.
struct DeviceOptions
{
    std::string Password = "Kivo";
    std::vector<std::uint8_t> Revision{2, 1};
    std::vector<std::uint8_t> Signature{0x1E, 0x95, 0x0F};
    int FlashSize = 30720;
    int BufferSize = 128;
    bool CrcSupported = true;
    bool VerifySupported = true;
    bool RefuseStart = false;
    // Non-empty: an application runs first and enters the bootloader when it receives these bytes.
    std::string AppKey;
    // Non-zero: the running application sends a status line every this many ms.
    int AppTalkMs = 0;
    // The device hears and says nothing until this long after the simulator started.
    int PowerOnAfterMs = 0;
    // Time to write one flash page before the block is acknowledged.
    int PageWriteMs = 0;
    DeviceFault Fault = DeviceFault::None;
    // Programming blocks count from 1.
    int FaultBlock = 1;
};

} // namespace quarzel::sim
