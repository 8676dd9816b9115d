#include "protocol/bootloader_session.h"

namespace quarzel
{

// Not sorted; the first match wins. Two signatures carry the name ATmega328P.
const char* const BootloaderSession::DeviceTable[30] = {
    "1E 90 07:ATtiny13",      "1E 91 0A:ATtiny2313",    "1E 92 05:ATmega48",    "1E 92 06:ATtiny45",
    "1E 92 07:ATtiny44",      "1E 92 08:ATtiny461",     "1E 93 06:ATmega8515",  "1E 93 07:ATmega8",
    "1E 93 08:ATmega8535",    "1E 93 0A:ATmega88",      "1E 93 0B:ATtiny85",    "1E 93 0C:ATtiny84",
    "1E 93 0D:ATtiny861",     "1E 93 0F:ATmega88P",     "1E 94 03:ATmega16",    "1E 94 04:ATmega162",
    "1E 94 06:ATmega168",     "1E 94 0B:ATmega168P",    "1E 95 01:ATmega323",   "1E 95 02:ATmega32",
    "1E 95 14:ATmega328P",    "1E 95 0F:ATmega328P",    "1E 95 16:ATmega328PB", "1E 96 02:ATmega64",
    "1E 96 09:ATmega644",     "1E 98 02:ATmega2561",    "1E 94 15:Atmega168PB", "1E A6 02:ATmega64RFR2",
    "1E A7 02:ATmega128RFR2", "1E A8 02:ATmega256RFR2",
};

std::string BootloaderSession::GetDeviceName(const std::string& signature)
{
    constexpr std::size_t SignatureLength = 8;
    if (signature.size() == SignatureLength)
    {
        for (const char* entry : DeviceTable)
        {
            const std::string text(entry);
            if (text.compare(0, SignatureLength, signature) == 0)
                return text.substr(SignatureLength + 1);
        }
    }
    return UnknownDevice;
}

} // namespace quarzel
