#pragma once

namespace quarzel
{

// What a run tells the user to note and confirm, beside its failures.
enum class UpdateNote
{
    SwitchDeviceOff, // switch the device off and wait for the next instruction
    StartManually,   // the bootloader did not start the new firmware: restart the device
    Succeeded,       // the update succeeded (with messages shown, or in a package)
};

} // namespace quarzel
