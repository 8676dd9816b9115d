/*
 * Puts CLI11's help into the language of the run by giving its Formatter translated words as the
 * help is written. There are two routes to the catalogue: the label table that Relabel fills,
 * which CLI11 reads for its fixed words and type names, and Translated, which the overrides call
 * on descriptions and group names. Labels are copies taken when Relabel ran, so a language change
 * needs another Relabel, while descriptions follow by themselves.
 */
#include "cli/help_formatter.h"

#include "i18n/catalogue.h"

#include <sstream>
#include <utility>

namespace quarzel::cli
{

HelpFormatter::HelpFormatter()
{
    Relabel();
}

void HelpFormatter::Relabel()
{
    // CLI11's words, and the type names it gives options without one of ours.
    const std::pair<const char*, MessageId> words[] = {
        {"Usage", msg::rshelpusage},
        {"OPTIONS", msg::rshelpoptionsbadge},
        {"SUBCOMMAND", msg::rshelpcommandbadge},
        {"SUBCOMMANDS", msg::rshelpcommandbadge},
        {"Positionals", msg::rshelppositionals},
        {"REQUIRED", msg::rshelprequired},
        {"Needs", msg::rshelpneeds},
        {"Excludes", msg::rshelpexcludes},
        {"Env", msg::rshelpenvironment},
        {"TEXT", msg::rshelptext},
        {"INT", msg::rshelpnumber},
        {"UINT", msg::rshelpnumber},
        {"FLOAT", msg::rshelpnumber},
        {"FILE", msg::rshelpfile},
    };
    // A label set again under the same key replaces the old one, so a second run leaves no words
    // of the former language.
    for (const auto& [word, id] : words)
        label(word, i18n::Text(id));
    // Type names we give are catalogue names.
    for (MessageId id : {msg::rshelpsettingsfile, msg::rshelpimagefile, msg::rshelpport, msg::rshelplanguage,
                         msg::rshelpnumber, msg::rshelpfile, msg::rshelpfolder, msg::rshelpzipfile})
        label(id.name, i18n::Text(id));
}

std::string HelpFormatter::Translated(const std::string& text)
{
    // An empty answer counts as "no such message", which lets a plain description pass through
    // unchanged.
    const std::string& found = i18n::Text(text);
    return found.empty() ? text : found;
}

std::string HelpFormatter::make_group(std::string group, bool isPositional,
                                      std::vector<const CLI::Option*> options) const
{
    // "Options" is CLI11's own group, which every option of ours is in.
    const std::string title = group == "Options" ? i18n::Text(msg::rshelpoptions) : Translated(group);
    return Formatter::make_group(title, isPositional, std::move(options));
}

std::string HelpFormatter::make_description(const CLI::App* app) const
{
    const std::string text = Translated(app->get_description());
    return text.empty() ? std::string() : text + "\n";
}

std::string HelpFormatter::make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const
{
    std::ostringstream out;
    // The empty filter asks for all declared sub-commands; the overload without an argument gives
    // just those the command line chose.
    for (const CLI::App* sub : app->get_subcommands({}))
    {
        // CLI11 keeps option groups as nameless sub-apps, and an empty group hides a command.
        if (sub->get_name().empty() || sub->get_group().empty())
            continue;
        // The heading waits for the first visible command, so an app without one gets no empty
        // section.
        if (out.tellp() == 0)
            out << "\n" << i18n::Text(msg::rshelpcommands) << ":\n";
        if (mode == CLI::AppFormatMode::All)
            out << sub->help(sub->get_name(), CLI::AppFormatMode::Sub) << "\n";
        else
            out << make_subcommand(sub);
    }
    return out.str();
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const
{
    std::ostringstream out;
    CLI::detail::format_help(out, sub->get_display_name(true), Translated(sub->get_description()),
                             column_width_);
    return out.str();
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const
{
    return Translated(option->get_description());
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const
{
    // CLI11 puts a check's allowed values after the type name ("INT:{de,en}"), so the whole does not
    // name a label; the type name alone does.
    std::string text = Formatter::make_option_opts(option);
    const std::string typeName = option->get_type_name();
    // For "INT:{1,2}" colon is 3: "INT" gives way to its label and ":{1,2}" stays. Without a colon
    // the base class has already found the label.
    const auto colon = typeName.find(':');
    const auto at = text.find(" " + typeName);
    if (colon != std::string::npos && at != std::string::npos)
        text.replace(at + 1, typeName.size(), get_label(typeName.substr(0, colon)) + typeName.substr(colon));
    return text;
}

} // namespace quarzel::cli
