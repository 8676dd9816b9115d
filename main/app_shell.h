#pragma once

#include <string>

namespace quarzel
{

// What the window asks of the application and the desktop beyond its own widgets.
class AppShell
{
  public:
    virtual ~AppShell() = default;

    // Ends the message loop once the current handler returned; windows are not closed (no FormClose).
    virtual void Terminate() = 0;
    // Opens a web address in the default browser.
    virtual void OpenUrl(const std::string& url) = 0;
};

} // namespace quarzel
