#include "i18n/language_choice.h"

#include "i18n/catalogue.h"
#include "i18n/form_texts.h"
#include "i18n/translation_file.h"

#include <algorithm>
#include <filesystem>

namespace quarzel::i18n
{
namespace
{

// "en_US.UTF-8@euro" gives "en_US"; anything but letters and "_" (a path, say) gives nothing, as the
// name becomes part of a file name.
std::string CleanName(std::string name)
{
    name = name.substr(0, name.find_first_of(".@"));
    std::replace(name.begin(), name.end(), '-', '_');
    const bool plain =
        !name.empty() && name.size() <= 16 && name[0] != '_' &&
        std::all_of(name.begin(), name.end(),
                    [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; });
    return plain ? name : std::string();
}

void AddWithBase(std::vector<std::string>& out, const std::string& raw)
{
    const std::string name = CleanName(raw);
    if (name.empty() || name == "C" || name == "POSIX")
        return;
    for (const std::string& n : {name, name.substr(0, name.find('_'))})
        if (std::find(out.begin(), out.end(), n) == out.end())
            out.push_back(n);
}

std::vector<std::string> Split(const std::string& list, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= list.size())
    {
        const std::size_t end = std::min(list.find(separator, start), list.size());
        if (end > start)
            parts.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool IsGerman(const std::string& name)
{
    return name == "de" || name.rfind("de_", 0) == 0;
}

} // namespace

std::vector<std::string> LanguageChoice::Candidates(const Sources& sources)
{
    const auto env = [&](const char* name)
    { return sources.environment ? sources.environment(name) : std::string(); };
    std::vector<std::string> out;
    // An explicit choice stands alone: a language without a translation gives German, not the system's.
    for (const std::string& chosen : {sources.option, env("QUARZEL_LANG")})
        if (!chosen.empty())
        {
            AddWithBase(out, chosen);
            return out;
        }
    if (!sources.systemUiLanguage.empty())
    {
        AddWithBase(out, sources.systemUiLanguage);
        return out;
    }
    // POSIX order: LC_ALL, LC_MESSAGES, LANG; the first that is set is the locale. LANGUAGE, a list
    // of preferences, comes first unless the locale is "C", which switches translations off.
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (locale = env(name); !locale.empty())
            break;
    if (const std::string name = CleanName(locale); name == "C" || name == "POSIX")
        return out;
    for (const std::string& preferred : Split(env("LANGUAGE"), ':'))
        AddWithBase(out, preferred);
    AddWithBase(out, locale);
    return out;
}

std::string LanguageChoice::Install(const std::vector<std::string>& candidates,
                                    const std::vector<std::string>& translationFolders)
{
    namespace fs = std::filesystem;
    for (const std::string& name : candidates)
    {
        for (const std::string& folder : translationFolders)
        {
            std::error_code error;
            const fs::path file = fs::path(folder) / ("quarzel_" + name + ".tsv");
            if (!fs::is_regular_file(file, error))
                continue;
            const auto table = ReadTranslationFile(file.string());
            if (table.empty())
                continue;
            InstallTranslation(table);
            InstallFormTexts(table);
            return name;
        }
        if (IsGerman(name))
            break;
    }
    RemoveTranslation();
    RemoveFormTexts();
    return "de";
}

} // namespace quarzel::i18n
