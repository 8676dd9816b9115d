#pragma once

#include <string>
#include <termios.h>

namespace quarzel
{

// What a port and a claim changed, kept where a signal handler can undo it: a second ending
// signal ends the program at once, and the port must not stay exclusive and raw, the adapter's
// timer must not stay lowered, the lock file must not stay behind. Registering and removing are for
// ordinary code (any thread); Run only makes async-signal-safe calls (tcsetattr, ioctl, open,
// write, close, unlink) on fixed storage.
class PosixEmergencyRestore
{
  public:
    // A slot number, or -1 when all slots are taken (then nothing is undone in an emergency).
    static int AddPort(int fd, const termios& settings);
    // The adapter timer file of the port in slot and the value it had ("" path: none).
    static void SetPortTimer(int slot, const std::string& timerPath, int timerMs);
    static int AddLockFile(const std::string& path);
    // Before the normal way undoes it; a slot of -1 is ignored.
    static void Remove(int slot);
    // From a signal handler: undoes every registered change.
    static void Run();
};

} // namespace quarzel
