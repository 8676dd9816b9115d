#pragma once

namespace quarzel
{

// The blinking notice of a run: what it asks of the user; Off switches it off.
enum class UpdateNotice
{
    Off,
    SwitchOn,        // switch the device on again
    StartBootloader, // start the bootloader now
    Running,         // the update runs
};

} // namespace quarzel
