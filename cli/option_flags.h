#pragma once

#include "update/settings_option.h"
#include "update/update_options.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

namespace quarzel::cli
{

// The flags of `quarzel-cli update` that give settings options: registered and applied by walking
// the option table (SettingsOption::All()), each with its row's help text and value rule.
class OptionFlags
{
  public:
    // Adds every row's flag to the command, in the order of the rows' places.
    void Register(CLI::App& command);
    // The given flags over options read from a file. A value the row's rule checks only once all
    // flags are in (the key's) throws CLI::ValidationError with the rule's message.
    void Apply(UpdateOptions& options) const;

  private:
    struct Entry
    {
        const SettingsOption* Row;
        CLI::Option* Option;
        std::unique_ptr<std::string> Value; // a value flag's text, as given
    };

    bool Given(const char* name) const;
    const Entry* Find(const char* name) const;

    std::vector<Entry> m_entries;
};

} // namespace quarzel::cli
