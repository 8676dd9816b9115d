#include "update/settings_option.h"

#include <array>
#include <string>

namespace quarzel
{
namespace
{

// Field names of the update input as the option list writes them; None names no field.
struct InputNames : UpdateControlInput
{
    static constexpr std::monostate None{};
};

constexpr SettingsOption::InputField Input(const std::monostate*)
{
    return {};
}

template <typename T> constexpr SettingsOption::InputField Input(T UpdateControlInput::*field)
{
    return field;
}

#define QUARZEL_OPTION_ROW(section, key, kind, field, def, use, control, input)                              \
    SettingsOption{#section,                                                                                 \
                   #key,                                                                                     \
                   OptionKind::kind,                                                                         \
                   OptionUse::use,                                                                           \
                   #control,                                                                                 \
                   SettingsOption::RecordField(&SettingsFile::field),                                        \
                   Input(&InputNames::input)},

const std::array Options{QUARZEL_SETTINGS_OPTIONS(QUARZEL_OPTION_ROW)};

#undef QUARZEL_OPTION_ROW

struct ToInput
{
    const SettingsOption& option;
    UpdateControlInput& in;

    void operator()(bool value, bool UpdateControlInput::*f) const { in.*f = value; }
    void operator()(std::int32_t value, std::optional<std::int32_t> UpdateControlInput::*f) const
    {
        // A drop-down entry carries a number above 0; anything else selects none.
        in.*f = value > 0 ? std::optional<std::int32_t>(value) : std::nullopt;
    }
    void operator()(std::int32_t value, std::string UpdateControlInput::*f) const
    {
        if (option.Kind != OptionKind::Choice)
            in.*f = std::to_string(value);
        else if (value >= 0 && value < static_cast<std::int32_t>(std::size(FirmwareKeyParseModes)))
            in.*f = FirmwareKeyParseModes[value];
    }
    void operator()(const std::string& value, std::string UpdateControlInput::*f) const { in.*f = value; }
    template <typename V, typename F> void operator()(const V&, F) const {}
};

} // namespace

std::span<const SettingsOption> SettingsOption::All()
{
    return Options;
}

UpdateControlInput UpdateInputFromSettings(const SettingsFile& settings)
{
    UpdateControlInput in;
    for (const SettingsOption& option : SettingsOption::All())
        std::visit(
            [&](auto field, auto input) {
                ToInput{option, in}(settings.*field, input);
            },
            option.Field, option.Input);
    return in;
}

void ResetSection(SettingsFile& settings, std::string_view section)
{
    static const SettingsFile defaults;
    for (const SettingsOption& option : SettingsOption::All())
        if (section == option.Section)
            std::visit([&](auto field) { settings.*field = defaults.*field; }, option.Field);
}

} // namespace quarzel
