/*
 * Turns the option list into a constant table of rows and uses it to carry values from a settings
 * record into the options of a run. Each row holds pointers to members in variants; SetOption
 * visits the run's side with Assign, which stores a value only where the types fit.
 * UpdateOptionsFromSettings starts from a default UpdateOptions and pushes each setting through
 * SetOption, while ResetSection copies defaults back into the record.
 */
#include "update/settings_option.h"

#include "i18n/messages.h"

#include <array>
#include <string>
#include <type_traits>

namespace quarzel
{
namespace
{

// Field names of the run's options as the option list writes them; None names no field.
struct OptionNames : UpdateOptions
{
    static constexpr std::monostate None{};
};

// OptionNames::None is a static member, so its address is an ordinary pointer and picks this
// overload; an inherited field gives a pointer to member and picks the template below.
constexpr SettingsOption::OptionField OptionOf(const std::monostate*)
{
    return {};
}

template <typename T> constexpr SettingsOption::OptionField OptionOf(T UpdateOptions::*field)
{
    return field;
}

#define QUARZEL_OPTION_ROW(section, key, kind, field, def, use, option, rule, flag)                          \
    SettingsOption{#section,                                                                                 \
                   #key,                                                                                     \
                   OptionKind::kind,                                                                         \
                   OptionUse::use,                                                                           \
                   SettingsOption::RecordField(&SettingsFile::field),                                        \
                   OptionOf(&OptionNames::option),                                                           \
                   &OptionRule::rule,                                                                        \
                   OptionFlag::flag},

// The element count is deduced from the rows, and their order is the order in which the file is
// written.
const std::array Options{QUARZEL_SETTINGS_OPTIONS(QUARZEL_OPTION_ROW)};

#undef QUARZEL_OPTION_ROW

// The branches are chosen at compile time, and a pair of types with no branch does nothing, so a
// mismatched row is ignored without an error.
template <typename V> struct Assign
{
    const V& value;
    UpdateOptions& options;

    template <typename F> void operator()(F UpdateOptions::*field) const
    {
        if constexpr (std::is_same_v<F, V>)
            options.*field = value;
        else if constexpr (std::is_same_v<F, std::optional<std::int32_t>> && std::is_same_v<V, std::int32_t>)
            // A drop-down entry carries a number above 0; anything else selects none.
            options.*field = value > 0 ? F(value) : std::nullopt;
        else if constexpr (std::is_same_v<F, FirmwareKeyFormat> && std::is_same_v<V, std::int32_t>)
        {
            // An index outside the list leaves the current format: 1 sets Hex, 2 changes nothing.
            if (value >= 0 && value < static_cast<std::int32_t>(std::size(FirmwareKeyParseModes)))
                options.*field = static_cast<FirmwareKeyFormat>(value);
        }
    }
    void operator()(std::monostate) const {}
};

} // namespace

// The entries of the key's format list are the enumerators' order.
static_assert(static_cast<int>(FirmwareKeyFormat::Hex) == 1 && std::size(FirmwareKeyParseModes) == 2);

std::span<const SettingsOption> SettingsOption::All()
{
    return Options;
}

const SettingsOption* SettingsOption::Find(std::string_view section, std::string_view key)
{
    // Both names are needed, since the key Enabled occurs in Advanced and in PaketMode.
    for (const SettingsOption& option : Options)
        if (section == option.Section && key == option.Key)
            return &option;
    return nullptr;
}

void SetOption(UpdateOptions& options, const SettingsOption& option, bool value)
{
    std::visit(Assign<bool>{value, options}, option.Option);
}

void SetOption(UpdateOptions& options, const SettingsOption& option, std::int32_t value)
{
    std::visit(Assign<std::int32_t>{value, options}, option.Option);
}

void SetOption(UpdateOptions& options, const SettingsOption& option, const std::string& value)
{
    std::visit(Assign<std::string>{value, options}, option.Option);
}

UpdateOptions UpdateOptionsFromSettings(const SettingsFile& settings)
{
    UpdateOptions options;
    for (const SettingsOption& option : SettingsOption::All())
        std::visit(
            [&](auto field)
            {
                // Only integers pass through the row's rule; Booleans and texts go to SetOption as
                // stored.
                if constexpr (std::is_same_v<decltype(field), std::int32_t SettingsFile::*>)
                    SetOption(options, option, option.Rule->FromFile(settings.*field));
                else
                    SetOption(options, option, settings.*field);
            },
            option.Field);
    return options;
}

void ResetSection(SettingsFile& settings, std::string_view section)
{
    static const SettingsFile defaults;
    for (const SettingsOption& option : SettingsOption::All())
        if (section == option.Section)
            std::visit([&](auto field) { settings.*field = defaults.*field; }, option.Field);
}

} // namespace quarzel
