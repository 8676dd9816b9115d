/*
 * Adds the "messages" command, which prints each entry of the default catalogue as its name, a tab
 * and its text from i18n::Text.
 */
#include "cli/commands.h"

#include "i18n/catalogue.h"
#include "i18n/catalogue_table.h"

#include <iostream>

namespace quarzel::cli
{

void AddMessagesCommand(CLI::App& app)
{
    CLI::App* messages = app.add_subcommand("messages", msg::rshelpmessages.name);
    messages->callback(
        []
        {
            for (const auto& entry : i18n::DefaultCatalogue())
                std::cout << entry.name << '\t' << i18n::Text(entry.name) << '\n';
        });
}

} // namespace quarzel::cli
