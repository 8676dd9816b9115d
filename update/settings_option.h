#pragma once

#include "update/option_flag.h"
#include "update/option_rule.h"
#include "update/settings_file.h"
#include "update/settings_option_list.h"
#include "update/update_options.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quarzel
{

// One row of QUARZEL_SETTINGS_OPTIONS: where an option lives in the file, in the record and in
// the options of a run, the rule for its values and its flag. Its default is the record's
// (SettingsFile{}).
struct SettingsOption
{
    using RecordField =
        std::variant<bool SettingsFile::*, std::int32_t SettingsFile::*, std::string SettingsFile::*>;
    using OptionField = std::variant<std::monostate, bool UpdateOptions::*, std::int32_t UpdateOptions::*,
                                     std::optional<std::int32_t> UpdateOptions::*,
                                     FirmwareKeyFormat UpdateOptions::*, std::string UpdateOptions::*>;

    const char* Section;
    const char* Key;
    OptionKind Kind;
    OptionUse Use;
    RecordField Field;
    OptionField Option;
    const OptionRule* Rule;
    OptionFlag Flag;

    // Every option in the file's order.
    static std::span<const SettingsOption> All();
    // The row of section/key (compared exactly); nullptr when there is none.
    static const SettingsOption* Find(std::string_view section, std::string_view key);
};

// The options of a run from these settings (the command line starts from them), each number through
// its option's rule (OptionRule::FromFile). Pure reading: advanced options are taken whatever
// AdvancedEnabled says (EffectiveOptions decides).
UpdateOptions UpdateOptionsFromSettings(const SettingsFile& settings);

// A file value as the option of a run holds it: a drop-down entry's number (ComPort, BaudRate)
// above 0 selects it, anything else selects none; the Choice index names the key's format.
void SetOption(UpdateOptions& options, const SettingsOption& option, bool value);
void SetOption(UpdateOptions& options, const SettingsOption& option, std::int32_t value);
void SetOption(UpdateOptions& options, const SettingsOption& option, const std::string& value);

// Gives every option of one section its default.
void ResetSection(SettingsFile& settings, std::string_view section);

} // namespace quarzel
