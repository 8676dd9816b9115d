#pragma once

#include "main/message_box_flags.h"

#include <string>

namespace quarzel
{

// The window's modal dialogs, behind an interface so tests answer them with a recorder.
class Dialogs
{
  public:
    virtual ~Dialogs() = default;

    // A platform message box: flags as mb:: (icon, buttons, default button); returns mb::IdYes,
    // mb::IdNo or mb::IdOk.
    virtual int MessageBox(const std::string& text, const std::string& caption, int flags) = 0;
    // The simple message dialog: text, the application title as caption, one OK button.
    virtual void ShowMessage(const std::string& text) = 0;
};

} // namespace quarzel
