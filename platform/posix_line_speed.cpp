// Kept apart from the rest of the port: <asm/termbits.h> and <termios.h> define the same names.
#include "platform/posix_line_speed.h"

#include <cerrno>

#if defined(__linux__)
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>
#else
#include <termios.h>
#endif

namespace quarzel
{

#if defined(__linux__)

// Reads the current settings, swaps only the speed and writes them back. A rate of 0 is refused
// first, as termios takes zero speed as a request to hang up.
int SetPosixLineSpeed(int fd, int baudRate)
{
    if (baudRate <= 0)
        return EINVAL;
    struct termios2 tio
    {
    };
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return errno;
    // Output speed sits in CBAUD and input speed in the same bits shifted by IBSHIFT. Both must be
    // cleared before BOTHER goes in, or old speed bits would mix with it; the rates themselves are
    // then taken from c_ispeed and c_ospeed.
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(baudRate);
    tio.c_ospeed = static_cast<speed_t>(baudRate);
    if (ioctl(fd, TCSETS2, &tio) != 0)
        return errno;
    return 0;
}

int GetPosixLineSpeed(int fd)
{
    struct termios2 tio
    {
    };
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return -1;
    return static_cast<int>(tio.c_ospeed);
}

#else

namespace
{
struct SpeedEntry
{
    int rate;
    speed_t code;
};
constexpr SpeedEntry Speeds[] = {{1200, B1200},   {2400, B2400},     {4800, B4800},
                                 {9600, B9600},   {19200, B19200},   {38400, B38400},
                                 {57600, B57600}, {115200, B115200}, {230400, B230400}};
} // namespace

// A rate missing from the table, such as 14400, ends in EINVAL before the tty is touched.
int SetPosixLineSpeed(int fd, int baudRate)
{
    for (const SpeedEntry& entry : Speeds)
    {
        if (entry.rate != baudRate)
            continue;
        termios tio{};
        if (tcgetattr(fd, &tio) != 0)
            return errno;
        // The code is passed, not the rate, because the B-constants need not equal their baud
        // numbers.
        cfsetispeed(&tio, entry.code);
        cfsetospeed(&tio, entry.code);
        return tcsetattr(fd, TCSANOW, &tio) == 0 ? 0 : errno;
    }
    return EINVAL;
}

int GetPosixLineSpeed(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return -1;
    // Looks the code up in reverse; a speed outside the table gives -1, just like a failed
    // tcgetattr.
    speed_t code = cfgetospeed(&tio);
    for (const SpeedEntry& entry : Speeds)
        if (entry.code == code)
            return entry.rate;
    return -1;
}

#endif

} // namespace quarzel
