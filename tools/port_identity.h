#pragma once

#include "platform/usb_identity.h"

#include <string>

namespace quarzel
{

// "16C0:05E1"
std::string VidPidText(const UsbIdentity& usb);

// The identity in lines for a tooltip: "USB-Gerät 16C0:05E1", then serial number, manufacturer and
// product where known, each with its label.
std::string IdentityDescription(const UsbIdentity& usb);

} // namespace quarzel
