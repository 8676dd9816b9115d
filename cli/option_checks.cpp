/*
 * Checks option values while CLI11 parses, and words its parse errors from the catalogue. The
 * validators return an empty text to accept a value and a message to refuse it; CLI11 wraps that
 * message in a ValidationError, which UsageError passes on. For other errors UsageError goes by
 * the exception's type, and its helpers search the app and its chosen sub-commands for the option
 * at fault. They read the state that the parse left in the app, so UsageError has to be called
 * after the failed parse.
 */
#include "cli/option_checks.h"

#include "i18n/catalogue.h"
#include "i18n/format.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace quarzel::cli
{
namespace
{

// Takes an optional sign and decimal digits, nothing else: no spaces, no hex. For "-12" value goes
// 1, 12, then -12. After false, value may hold the digits read so far.
bool ParseWhole(const std::string& text, long long& value)
{
    // A lone sign keeps i at 0 and then fails in the loop as a non-digit.
    std::size_t i = text.size() > 1 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // At most 18 characters, sign included, keep the number below 10^18, so the sum in the loop
    // cannot overflow a long long. Longer text is refused even if it is all leading zeros.
    if (i >= text.size() || text.size() > 18)
        return false;
    value = 0;
    for (std::size_t k = i; k < text.size(); ++k)
    {
        if (text[k] < '0' || text[k] > '9')
            return false;
        value = value * 10 + (text[k] - '0');
    }
    if (text[0] == '-')
        value = -value;
    return true;
}

// What a flag takes after "=": a number or one of CLI11's words for on and off.
bool IsFlagValue(std::string value)
{
    long long number = 0;
    if (ParseWhole(value, number))
        return true;
    // The unsigned char parameter matters: tolower on a negative char is undefined.
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* word :
         {"true", "false", "on", "off", "yes", "no", "enable", "disable", "t", "f", "y", "n", "+", "-"})
        if (value == word)
            return true;
    return false;
}

// The app and the sub-commands the command line chose, outermost first.
std::vector<const CLI::App*> ChosenApps(const CLI::App& app)
{
    std::vector<const CLI::App*> apps{&app};
    // The list grows while it is walked, so the loop goes by index; push_back could invalidate
    // iterators. get_subcommands() without an argument gives the chosen ones.
    for (std::size_t i = 0; i < apps.size(); ++i)
        for (const CLI::App* sub : apps[i]->get_subcommands())
            apps.push_back(sub);
    return apps;
}

// Options of outer apps come first, so a caller that stops at the first match reports the outer
// one.
std::vector<const CLI::Option*> ChosenOptions(const CLI::App& app)
{
    std::vector<const CLI::Option*> options;
    for (const CLI::App* chosen : ChosenApps(app))
        for (const CLI::Option* option : chosen->get_options())
            options.push_back(option);
    return options;
}

// The innermost chosen option that answers to the name ("--tries", "--tries=5"), or null.
const CLI::Option* OptionNamed(const CLI::App& app, std::string name)
{
    // Without a "=" find gives npos and substr keeps the whole name.
    if (name.rfind("--", 0) == 0)
        name = name.substr(0, name.find('='));
    const std::vector<const CLI::App*> apps = ChosenApps(app);
    // Walked backwards, so a command's own option wins over one of the same name further out.
    for (auto chosen = apps.rbegin(); chosen != apps.rend(); ++chosen)
        for (const CLI::Option* option : (*chosen)->get_options())
            if (!option->get_positional() && option->check_name(name))
                return option;
    return nullptr;
}

std::string Joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : " ") + part;
    return text;
}

std::string MissingText(const CLI::App& app)
{
    // A missing command is reported before a missing option.
    for (const CLI::App* chosen : ChosenApps(app))
        if (chosen->get_require_subcommand_min() > 0 && chosen->get_subcommands().empty())
            return i18n::Text(msg::rserrnocommand);
    for (const CLI::Option* option : ChosenOptions(app))
        if (option->get_required() && option->count() == 0)
            return Format(msg::rserrrequired, {option->get_name()});
    return i18n::Text(msg::rserrusage);
}

// Tells two causes apart. An option with a maximum of one value that was given twice has count 2 >
// 1; the type size test leaves out flags, which take no value. Otherwise the last argument is
// looked up, as in a line that ends with "--tries".
std::string MismatchText(const CLI::App& app, const std::vector<std::string>& args)
{
    // Given more often than it may be: its values are all still there.
    for (const CLI::Option* option : ChosenOptions(app))
        if (option->get_multi_option_policy() == CLI::MultiOptionPolicy::Throw &&
            option->get_type_size() > 0 &&
            static_cast<int>(option->count()) > option->get_items_expected_max())
            return Format(msg::rserronlyonce, {option->get_name()});
    // Else the command line ran out before the option's value.
    if (!args.empty())
        if (const CLI::Option* option = OptionNamed(app, args.back()))
            return Format(msg::rserrvaluemissing, {option->get_name()});
    return i18n::Text(msg::rserrusage);
}

// The first given option that needs (or excludes) another that is missing (or given).
std::string PairingText(const CLI::App& app, bool needs)
{
    for (const CLI::Option* option : ChosenOptions(app))
    {
        if (option->count() == 0)
            continue;
        // With needs true this matches another option that is absent, with needs false one that
        // was given.
        for (const CLI::Option* other : needs ? option->get_needs() : option->get_excludes())
            if ((other->count() == 0) == needs)
                return Format(needs ? msg::rserrneeds : msg::rserrexcludes,
                              {option->get_name(), other->get_name()});
    }
    return i18n::Text(msg::rserrusage);
}

} // namespace

// Both bounds are included: for 1 to 10, "10" passes, while "11" and "x" get the same message. The
// empty description adds nothing to the type name in the help.
CLI::Validator WholeNumberIn(long long low, long long high)
{
    return CLI::Validator(
        [low, high](std::string& text) -> std::string
        {
            long long value = 0;
            if (ParseWhole(text, value) && value >= low && value <= high)
                return {};
            return Format(msg::rserrwholenumber, {text, low, high});
        },
        "");
}

CLI::Validator RuleValue(const OptionRule& rule)
{
    // The rule is captured by reference, so it must outlive the validator. Values is called once,
    // here, so the text it gives for the help is fixed from then on.
    return CLI::Validator(
        [&rule](std::string& text) -> std::string
        {
            long long value = 0;
            if (ParseWhole(text, value) && rule.Take(value))
                return {};
            return rule.Refusal(text);
        },
        rule.Values ? rule.Values() : std::string());
}

CLI::Validator ProgramLanguage()
{
    // The comparison is exact, so "DE" is refused. The help shows the description after the type
    // name and a colon.
    return CLI::Validator(
        [](std::string& text) -> std::string
        { return text == "de" || text == "en" ? std::string() : Format(msg::rserrlanguage, {text}); },
        "{de,en}");
}

std::string UsageError(const CLI::App& app, const CLI::Error& error, const std::vector<std::string>& args)
{
    // These error classes are siblings in CLI11, so at most one of the casts succeeds.
    if (dynamic_cast<const CLI::RequiredError*>(&error))
        return MissingText(app);
    if (dynamic_cast<const CLI::ExtrasError*>(&error))
    {
        // true also collects what the sub-commands left over.
        const std::vector<std::string> extras = app.remaining(true);
        return extras.empty() ? i18n::Text(msg::rserrusage) : Format(msg::rserrunexpected, {Joined(extras)});
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error))
        return MismatchText(app, args);
    if (dynamic_cast<const CLI::RequiresError*>(&error))
        return PairingText(app, true);
    if (dynamic_cast<const CLI::ExcludesError*>(&error))
        return PairingText(app, false);
    // Every check of a value is ours: CLI11 puts the option's name before our text.
    if (dynamic_cast<const CLI::ValidationError*>(&error))
        return error.what();
    // Our typed options check their values first: what fails to convert is a flag given a value.
    if (dynamic_cast<const CLI::ConversionError*>(&error))
        for (const CLI::Option* option : ChosenOptions(app))
            if (option->get_expected_max() == 0)
                for (const std::string& value : option->results())
                    if (!IsFlagValue(value))
                        return Format(msg::rserrbadvalue, {option->get_name()});
    // Also reached when a ConversionError fits no flag.
    return i18n::Text(msg::rserrusage);
}

std::string BadPortName(const std::string& name)
{
    return Format(msg::rserrportname, {name});
}

} // namespace quarzel::cli
