#pragma once

#include <cstdint>
#include <string>

namespace quarzel
{

// What a USB device tells about itself.
struct UsbIdentity
{
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    std::string Serial; // empty when the device has no serial number of its own
    std::string Manufacturer;
    std::string Product;

    bool operator==(const UsbIdentity&) const = default;
};

} // namespace quarzel
