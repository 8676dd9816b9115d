#pragma once

#include "update/settings_file.h"
#include "update/settings_option.h"
#include "update/update_options.h"

#include <string>

class QWidget;

namespace quarzel
{

// The option table on the window's controls: each option's control is found by its object name
// and its value is set, read or reset according to the kind of control and value. Options that
// need more than that (firmware file, start page, package) are the window's; see OptionUse.
class OptionControls
{
  public:
    explicit OptionControls(QWidget& window) : m_window(window) {}

    // Reading a file: the plain options into their controls; a package keeps the first port.
    void Load(const SettingsFile& values, bool package) const;
    // Writing a file: every option that has a control, from it.
    void Save(SettingsFile& values) const;
    // The reset button: every option that has a control, to its default.
    void Reset() const;
    // What a run reads of the controls: each option as the file would hold it (UpdateOptionsFromSettings).
    void ReadOptions(UpdateOptions& options) const;

    // A text option's control was just given the value of a file whose bytes are not UTF-8 (shown
    // decoded, SettingsValueText): while it shows that text, the bytes are what is saved and, but
    // for the firmware file name, what a run sends. UTF-8 bytes keep nothing.
    static void KeepFileBytes(QWidget& control, const std::string& bytes);

    // The object name of the option's control; empty when no control shows it.
    static const char* ControlName(const SettingsOption& option);

  private:
    QWidget* ControlOf(const SettingsOption& option) const;

    QWidget& m_window;
};

} // namespace quarzel
