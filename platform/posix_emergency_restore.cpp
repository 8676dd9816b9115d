/*
 * Keeps a fixed table of changes to undo, which ordinary code fills and a signal handler reads
 * without locks or allocation. An entry goes from Free to Busy when taken and to Ready once its
 * fields are complete; Run acts on Ready entries only. Slot numbers returned by the Add functions
 * are the handles for SetPortTimer and Remove.
 */
#include "platform/posix_emergency_restore.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quarzel
{
namespace
{

enum SlotState : int
{
    Free,
    Busy, // being filled or emptied: the handler leaves it alone
    Ready,
};

enum class SlotKind
{
    Port,
    LockFile,
};

struct Slot
{
    // Guards the other fields: they are written only while this is Busy, so a handler that reads
    // Ready finds them complete.
    std::atomic<int> State{Free};
    SlotKind Kind = SlotKind::Port;
    int Fd = -1;
    termios Settings{};
    char Path[PATH_MAX] = {};
    int TimerMs = -1;
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free slots");

// Ports and lock files of every session of a factory run fit with room to spare.
constexpr int SlotCount = 64;
Slot Slots[SlotCount];

bool CopyPath(char (&to)[PATH_MAX], const std::string& from)
{
    // A length equal to the array size is refused too, as the terminating zero needs the last
    // place.
    if (from.size() >= sizeof to)
        return false;
    std::memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

int Take()
{
    // The exchange succeeds for one caller per free slot, so two threads cannot get the same one.
    for (int i = 0; i < SlotCount; ++i)
    {
        int expected = Free;
        if (Slots[i].State.compare_exchange_strong(expected, Busy))
            return i;
    }
    return -1;
}

// Decimal digits of value into buffer; the count.
std::size_t Digits(int value, char* buffer)
{
    char reversed[16];
    std::size_t n = 0;
    // Negative values count as 0, and the do loop still yields one digit for it. 16 is collected
    // as "61" and copied back reversed.
    unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
    do
    {
        reversed[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < sizeof reversed);
    for (std::size_t i = 0; i < n; ++i)
        buffer[i] = reversed[n - 1 - i];
    return n;
}

} // namespace

int PosixEmergencyRestore::AddPort(int fd, const termios& settings)
{
    const int slot = Take();
    if (slot < 0)
        return -1;
    Slot& s = Slots[slot];
    s.Kind = SlotKind::Port;
    s.Fd = fd;
    s.Settings = settings;
    // A reused slot may still hold a lock file's path or an old timer; clearing both keeps Run
    // from writing to that file.
    s.Path[0] = '\0';
    s.TimerMs = -1;
    s.State.store(Ready);
    return slot;
}

void PosixEmergencyRestore::SetPortTimer(int slot, const std::string& timerPath, int timerMs)
{
    if (slot < 0 || slot >= SlotCount || timerPath.empty())
        return;
    Slot& s = Slots[slot];
    // Back to Busy for the change, so the handler cannot open a half-copied path. A slot that is
    // not Ready is left as it is.
    int expected = Ready;
    if (!s.State.compare_exchange_strong(expected, Busy))
        return;
    // A path that does not fit leaves TimerMs at -1 after AddPort, and Run then skips the timer
    // but still restores the port.
    if (CopyPath(s.Path, timerPath))
        s.TimerMs = timerMs;
    s.State.store(Ready);
}

int PosixEmergencyRestore::AddLockFile(const std::string& path)
{
    const int slot = Take();
    if (slot < 0)
        return -1;
    Slot& s = Slots[slot];
    s.Kind = SlotKind::LockFile;
    s.Fd = -1;
    if (!CopyPath(s.Path, path))
    {
        s.State.store(Free);
        return -1;
    }
    s.State.store(Ready);
    return slot;
}

void PosixEmergencyRestore::Remove(int slot)
{
    if (slot < 0 || slot >= SlotCount)
        return;
    Slots[slot].State.store(Free);
}

void PosixEmergencyRestore::Run()
{
    for (Slot& s : Slots)
    {
        if (s.State.load() != Ready)
            continue;
        if (s.Kind == SlotKind::LockFile)
        {
            ::unlink(s.Path);
            continue;
        }
        tcsetattr(s.Fd, TCSANOW, &s.Settings);
        ioctl(s.Fd, TIOCNXCL);
        if (s.TimerMs >= 0 && s.Path[0] != '\0')
        {
            // Not truncated before the write: the run's own restore may be writing the file too.
            const int fd = ::open(s.Path, O_WRONLY | O_CLOEXEC);
            if (fd >= 0)
            {
                char text[16];
                const std::size_t n = Digits(s.TimerMs, text);
                text[n] = '\n';
                // Cut only after a complete write: "16\n" over "100\n" leaves a fourth byte, which
                // the cut to 3 removes.
                if (::write(fd, text, n + 1) == static_cast<ssize_t>(n + 1))
                {
                    [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(n + 1));
                }
                ::close(fd);
            }
        }
    }
}

} // namespace quarzel
