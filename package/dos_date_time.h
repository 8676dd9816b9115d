#pragma once

#include <cstdint>
#include <ctime>

namespace quarzel
{

// A time stamp as zip entries carry it: the MS-DOS date and time fields (local time, even seconds,
// 1980 to 2107).
struct DosDateTime
{
    std::uint16_t Date = 0x21; // 1980-01-01
    std::uint16_t Time = 0;

    // From calendar fields; earlier than 1980 gives 1980-01-01 00:00, later than 2107 the last time
    // the fields hold. An odd second is rounded down.
    static DosDateTime Of(int year, int month, int day, int hour, int minute, int second);
    // The local time of a moment.
    static DosDateTime FromTime(std::time_t time);

    bool operator==(const DosDateTime&) const = default;
};

} // namespace quarzel
