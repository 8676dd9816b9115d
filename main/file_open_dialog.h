#pragma once

#include <optional>
#include <string>

namespace quarzel
{

// The file-open dialog of the firmware file, behind an interface so tests choose a file.
class FileOpenDialog
{
  public:
    virtual ~FileOpenDialog() = default;

    // Runs the dialog with presetFileName (a file, or a folder ending in a separator) preselected.
    // The chosen existing file, or nullopt when the user cancels.
    virtual std::optional<std::string> Execute(const std::string& title, const std::string& filter,
                                               const std::string& presetFileName) = 0;
};

} // namespace quarzel
