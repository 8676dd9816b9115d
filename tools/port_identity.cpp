/*
 * Builds the display texts for a USB port's identity; the description starts with the vendor and
 * product pair from VidPidText.
 */
#include "tools/port_identity.h"

#include "i18n/catalogue.h"
#include "i18n/format.h"

namespace quarzel
{

std::string VidPidText(const UsbIdentity& usb)
{
    return Format("%.4x:%.4x", {static_cast<unsigned>(usb.VendorId), static_cast<unsigned>(usb.ProductId)});
}

std::string IdentityDescription(const UsbIdentity& usb)
{
    std::string text = Format(msg::rsportusbdevice, {VidPidText(usb)});
    // The array's order is the order of the lines. It points at the strings in usb instead of
    // copying them, and an empty value drops its whole line, label included.
    const std::pair<MessageId, const std::string*> lines[] = {{msg::rsportserial, &usb.Serial},
                                                              {msg::rsportmanufacturer, &usb.Manufacturer},
                                                              {msg::rsportproduct, &usb.Product}};
    for (const auto& [label, value] : lines)
        if (!value->empty())
            text += "\n" + i18n::Text(label) + ": " + *value;
    return text;
}

} // namespace quarzel
