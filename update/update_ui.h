#pragma once

#include "protocol/progress.h"

#include <string>

namespace quarzel
{

// Message box style flags and answers, as the platform's message box takes and gives them.
namespace mb
{
inline constexpr int IconError = 0x10;
inline constexpr int IconQuestion = 0x20;
inline constexpr int IconWarning = 0x30;
inline constexpr int IconInformation = 0x40;
inline constexpr int YesNo = 0x04;
inline constexpr int DefButton2 = 0x100;
inline constexpr int IdOk = 1;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;
} // namespace mb

// How the update sequence talks to the user. The window implements it with widgets, the command
// line with terminal output, tests with a recorder. All calls come from one thread.
class UpdateUi
{
public:
    virtual ~UpdateUi() = default;

    // Appends text (may hold CR LF: several lines) to the information list when addToLog, then,
    // when showDialog, shows a modal box captioned "Quarzel - Nachricht" with dialogFlags.
    virtual void LogMessage(const std::string& text, bool showDialog, bool addToLog, int dialogFlags) = 0;
    // Appends text as a line (or lines) to the status list.
    virtual void AddStatus(const std::string& text) = 0;
    // The blinking notice; visible false switches it off for good.
    virtual void ShowFlashNotice(bool visible, const std::string& text, unsigned intervalMs) = 0;
    // A modal platform message box (questions); returns mb::IdYes, mb::IdNo or mb::IdOk.
    virtual int MessageBox(const std::string& text, const std::string& caption, int flags) = 0;
    // Waits (round(ms/100) + 1) cycles of 100 ms sleep and event processing; ms <= 0 returns at once.
    virtual void DelayWithMessages(int ms) = 0;
    // Lets the window handle its pending events once.
    virtual void ProcessMessages() = 0;

    // The overall bar and the session's three bars.
    virtual Progress& UpdateProgress() = 0;
    virtual Progress& ConnectProgress() = 0;
    virtual Progress& WriteProgress() = 0;
    virtual Progress& VerifyProgress() = 0;
};

} // namespace quarzel
