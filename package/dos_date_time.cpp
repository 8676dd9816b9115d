/*
 * Packs a local date and time into two 16-bit words, holding years outside 1980 to 2107 at the
 * limits.
 */
#include "package/dos_date_time.h"

namespace quarzel
{

DosDateTime DosDateTime::Of(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 1980)
        return DosDateTime{};
    if (year > 2107)
        return Of(2107, 12, 31, 23, 59, 58);
    DosDateTime stamp;
    // Seven bits of year, four of month, five of day: 2024-03-05 gives 44 * 512 + 3 * 32 + 5 =
    // 22629.
    stamp.Date = static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
    // Seconds count in twos: 59 is stored as 29.
    stamp.Time = static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
    return stamp;
}

DosDateTime DosDateTime::FromTime(std::time_t time)
{
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &time) != 0)
        return DosDateTime{};
#else
    if (localtime_r(&time, &local) == nullptr)
        return DosDateTime{};
#endif
    return Of(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
              local.tm_sec);
}

} // namespace quarzel
