#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace quarzel::cli
{

// The --help text in the language of the run. Descriptions and type names are given to
// CLI11 as catalogue names ("cli.rshelpport") and looked up while the help is written, so a --lang
// later on the command line still counts; CLI11's own words (Usage, Options, REQUIRED, TEXT ...)
// come from the catalogue too (Relabel after the language changes).
class HelpFormatter : public CLI::Formatter
{
  public:
    HelpFormatter();

    // Takes CLI11's words from the catalogue as it is now.
    void Relabel();

    // The catalogue's text of a name, or the text itself where it names no message.
    static std::string Translated(const std::string& text);

    std::string make_group(std::string group, bool isPositional,
                           std::vector<const CLI::Option*> options) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override;
    std::string make_subcommand(const CLI::App* sub) const override;
    std::string make_option_desc(const CLI::Option* option) const override;
    std::string make_option_opts(const CLI::Option* option) const override;
};

} // namespace quarzel::cli
