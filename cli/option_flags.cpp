/*
 * Turns the option table into CLI11 options and writes the flags given on the command line over
 * settings that are already loaded. Register walks the table and keeps an entry for each flag it
 * adds; Apply walks the table again and finds those entries by flag name, so Register must have
 * run first on the same object. The entries own the strings CLI11 writes into, so the object has
 * to live until parsing and Apply are done.
 */
#include "cli/option_flags.h"

#include "cli/option_checks.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

namespace quarzel::cli
{
namespace
{

// A row's value as its kind holds it: a Boolean as 0/1, a Choice as its index.
void SetNumber(UpdateOptions& options, const SettingsOption& row, std::int32_t value)
{
    if (row.Kind == OptionKind::Flag)
        SetOption(options, row, value != 0);
    else
        SetOption(options, row, value);
}

void SetDefault(UpdateOptions& options, const SettingsOption& row)
{
    // The row's field is a variant of member pointers, so std::visit reads the default with the
    // field's own type from a default-built SettingsFile.
    static const SettingsFile defaults;
    std::visit([&](auto field) { SetOption(options, row, defaults.*field); }, row.Field);
}

} // namespace

void OptionFlags::Register(CLI::App& command)
{
    std::vector<const SettingsOption*> rows;
    for (const SettingsOption& row : SettingsOption::All())
        if (row.Flag.Form == FlagForm::Value || row.Flag.Form == FlagForm::Switch)
            rows.push_back(&row);
    // Stable, so rows with the same place keep their order in the table.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SettingsOption* a, const SettingsOption* b)
                     { return a->Flag.Place < b->Flag.Place; });
    for (const SettingsOption* row : rows)
    {
        const OptionFlag& flag = row->Flag;
        Entry entry{row, nullptr, nullptr};
        if (flag.Form == FlagForm::Switch)
            entry.Option = command.add_flag(flag.Name, flag.Help.name);
        else
        {
            // On the heap because CLI11 keeps a reference to the string: its address must not
            // change when m_entries grows and moves its entries.
            entry.Value = std::make_unique<std::string>();
            entry.Option = command.add_option(flag.Name, *entry.Value, flag.Help.name);
            if (row->Rule->Numeric())
                entry.Option->type_name("INT")->check(RuleValue(*row->Rule));
        }
        m_entries.push_back(std::move(entry));
    }
    // A switch grouped with another flag needs it; both are registered by now.
    for (const Entry& entry : m_entries)
        if (*entry.Row->Flag.Needs)
            entry.Option->needs(Find(entry.Row->Flag.Needs)->Option);
}

const OptionFlags::Entry* OptionFlags::Find(const char* name) const
{
    for (const Entry& entry : m_entries)
        if (std::string_view(entry.Row->Flag.Name) == name)
            return &entry;
    return nullptr;
}

bool OptionFlags::Given(const char* name) const
{
    const Entry* entry = Find(name);
    // A name that was never registered counts as not given.
    return entry && entry->Option->count() > 0;
}

void OptionFlags::Apply(UpdateOptions& options) const
{
    for (const SettingsOption& row : SettingsOption::All())
    {
        const OptionFlag& flag = row.Flag;
        switch (flag.Form)
        {
        case FlagForm::None:
            break;
        case FlagForm::Value:
            if (const Entry* entry = Find(flag.Name); entry->Option->count() > 0)
            {
                // The check has taken the text; the rule gives the number used.
                if (row.Rule->Numeric())
                    SetNumber(options, row, *row.Rule->Take(std::stoll(*entry->Value)));
                else
                    SetOption(options, row, *entry->Value);
            }
            break;
        case FlagForm::Switch:
            // If the file turned the option on and the command line gives the needed flag without
            // this switch, the option goes back to its default instead of keeping the file's
            // value.
            if (Given(flag.Name))
                SetNumber(options, row, flag.Sets);
            else if (*flag.Needs && Given(flag.Needs))
                SetDefault(options, row);
            break;
        case FlagForm::With:
            // Such a row registers nothing itself: it follows a flag that another row has
            // registered.
            if (Given(flag.Name))
                SetNumber(options, row, flag.Sets);
            break;
        }
    }
    // A second pass, because these checks look at the options as a whole and need every row's
    // value in place.
    for (const SettingsOption& row : SettingsOption::All())
        if (row.Flag.Form == FlagForm::Value && row.Rule->Check && Given(row.Flag.Name))
            if (const auto problem = row.Rule->Check(options))
                throw CLI::ValidationError(row.Flag.Name, *problem);
}

} // namespace quarzel::cli
