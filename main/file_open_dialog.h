#pragma once

#include <optional>
#include <string>

namespace quarzel
{

// The file dialogs of the window (the firmware file, the package to save), behind an interface so
// tests choose a file.
class FileOpenDialog
{
  public:
    virtual ~FileOpenDialog() = default;

    // Runs the dialog with presetFileName (a file, or a folder ending in a separator) preselected.
    // The chosen existing file, or nullopt when the user cancels.
    virtual std::optional<std::string> Execute(const std::string& title, const std::string& filter,
                                               const std::string& presetFileName) = 0;
    // The same for a file to write, presetFileName proposed; a chosen file that exists was confirmed
    // by the user. nullopt when the user cancels.
    virtual std::optional<std::string> SaveAs(const std::string& title, const std::string& filter,
                                              const std::string& presetFileName) = 0;
};

} // namespace quarzel
