#include "platform/run_interruption.h"

#include "platform/win32_windows.h"

#include <csignal>

namespace quarzel
{
namespace
{

BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    // The second press takes the default way out.
    if (RunInterruption::Pending() != 0)
        return FALSE;
    RunInterruption::Request(event == CTRL_C_EVENT ? SIGINT : SIGBREAK);
    return TRUE;
}

} // namespace

void RunInterruption::Install()
{
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

} // namespace quarzel
