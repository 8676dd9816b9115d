#pragma once

#include "update/settings_file.h"
#include "update/settings_option_list.h"
#include "update/update_control_input.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quarzel
{

// One row of QUARZEL_SETTINGS_OPTIONS: where an option lives in the file, in the record, in the
// window and in the input of a run. Its default is the record's (SettingsFile{}).
struct SettingsOption
{
    using RecordField =
        std::variant<bool SettingsFile::*, std::int32_t SettingsFile::*, std::string SettingsFile::*>;
    using InputField =
        std::variant<std::monostate, bool UpdateControlInput::*,
                     std::optional<std::int32_t> UpdateControlInput::*, std::string UpdateControlInput::*>;

    const char* Section;
    const char* Key;
    OptionKind Kind;
    OptionUse Use;
    const char* Control; // object name; empty when no control shows the option
    RecordField Field;
    InputField Input;

    // Every option in the file's order.
    static std::span<const SettingsOption> All();
};

// The input of a run as the window would read it from controls that hold these settings (the
// command line starts from it). Pure reading: advanced options count whatever AdvancedEnabled says.
UpdateControlInput UpdateInputFromSettings(const SettingsFile& settings);

// Gives every option of one section its default.
void ResetSection(SettingsFile& settings, std::string_view section);

} // namespace quarzel
