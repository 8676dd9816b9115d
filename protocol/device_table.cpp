/*
 * Builds the signature-to-name table on first use and looks up device names in it. An entry is one
 * string: eight characters of signature, a colon, then the name. The same linear search serves the
 * lookup and the merge, which appends a chip from the chip list only if its signature is not there
 * yet.
 */
#include "protocol/bootloader_session.h"

#include <cstdio>

namespace quarzel
{
namespace
{

constexpr std::size_t SignatureLength = 8;

// Not sorted; the first match wins. Two signatures carry the name ATmega328P.
const char* const KnownDevices[] = {
    "1E 90 07:ATtiny13",      "1E 91 0A:ATtiny2313",    "1E 92 05:ATmega48",    "1E 92 06:ATtiny45",
    "1E 92 07:ATtiny44",      "1E 92 08:ATtiny461",     "1E 93 06:ATmega8515",  "1E 93 07:ATmega8",
    "1E 93 08:ATmega8535",    "1E 93 0A:ATmega88",      "1E 93 0B:ATtiny85",    "1E 93 0C:ATtiny84",
    "1E 93 0D:ATtiny861",     "1E 93 0F:ATmega88P",     "1E 94 03:ATmega16",    "1E 94 04:ATmega162",
    "1E 94 06:ATmega168",     "1E 94 0B:ATmega168P",    "1E 95 01:ATmega323",   "1E 95 02:ATmega32",
    "1E 95 14:ATmega328P",    "1E 95 0F:ATmega328P",    "1E 95 16:ATmega328PB", "1E 96 02:ATmega64",
    "1E 96 09:ATmega644",     "1E 98 02:ATmega2561",    "1E 94 15:Atmega168PB", "1E A6 02:ATmega64RFR2",
    "1E A7 02:ATmega128RFR2", "1E A8 02:ATmega256RFR2",
};

// The result points into the table, so it dangles once the table grows; null means no match. The
// whole signature must equal the entry's first eight characters, upper case included.
const std::string* Find(const std::vector<std::string>& table, const std::string& signature)
{
    for (const std::string& entry : table)
        if (entry.compare(0, SignatureLength, signature) == 0)
            return &entry;
    return nullptr;
}

std::vector<std::string> BuildTable()
{
    std::vector<std::string> table(std::begin(KnownDevices), std::end(KnownDevices));
    auto append = [&table](unsigned s0, unsigned s1, unsigned s2, const char* name)
    {
        char signature[SignatureLength + 1];
        // Upper case with leading zeros matches the entries above: 0x1E, 0x95, 0x0F gives "1E 95
        // 0F", eight characters plus the terminator.
        std::snprintf(signature, sizeof signature, "%02X %02X %02X", s0, s1, s2);
        // The ATmega8 (1E 93 07) is already known and skipped; the ATmega1280 (1E 97 03) is
        // appended.
        if (!Find(table, signature))
            table.push_back(std::string(signature) + ":" + name);
    };
#define QUARZEL_CHIP(mcu, name, s0, s1, s2, ...) append(s0, s1, s2, name);
#include "protocol/chip_list.h"
#undef QUARZEL_CHIP
    return table;
}

} // namespace

const std::vector<std::string>& BootloaderSession::DeviceTable()
{
    static const std::vector<std::string> table = BuildTable();
    return table;
}

std::string BootloaderSession::GetDeviceName(const std::string& signature)
{
    // A match skips the colon too: "1E 95 0F" gives "ATmega328P".
    if (signature.size() == SignatureLength)
        if (const std::string* entry = Find(DeviceTable(), signature))
            return entry->substr(SignatureLength + 1);
    return UnknownDevice;
}

} // namespace quarzel
