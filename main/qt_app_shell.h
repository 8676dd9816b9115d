#pragma once

#include "main/app_shell.h"

namespace quarzel
{

// The running QApplication and the desktop's browser.
class QtAppShell : public AppShell
{
  public:
    void Terminate() override;
    void OpenUrl(const std::string& url) override;
};

} // namespace quarzel
