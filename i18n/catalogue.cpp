/*
 * Holds the message texts in one process-wide store: the German defaults, filled on first use, and
 * a translation that lies over them. Text looks in the translation first and then in the defaults,
 * so clearing the translation is enough to bring German back. InstallTranslation checks each text
 * against its default before taking it.
 */
#include "i18n/catalogue.h"

#include "i18n/catalogue_table.h"
#include "i18n/format.h"

#include <algorithm>
#include <vector>

namespace quarzel::i18n
{
namespace
{

struct Store
{
    std::unordered_map<std::string, std::string> defaults;
    std::unordered_map<std::string, std::string> translated;
    std::vector<std::string> refused;

    Store()
    {
        for (const auto& e : DefaultCatalogue())
            defaults.emplace(e.name, e.text);
    }
};

Store& TheStore()
{
    static Store store;
    return store;
}

} // namespace

const std::string& Text(std::string_view qualifiedName)
{
    static const std::string empty;
    Store& s = TheStore();
    const std::string key(qualifiedName);
    // The reference leads into the translated map, so it lasts only until the next install or
    // removal.
    if (auto t = s.translated.find(key); t != s.translated.end())
        return t->second;
    if (auto d = s.defaults.find(key); d != s.defaults.end())
        return d->second;
    return empty;
}

const std::string& Text(MessageId id)
{
    return Text(std::string_view(id.name));
}

void InstallTranslation(const std::unordered_map<std::string, std::string>& texts)
{
    Store& s = TheStore();
    // Cleared first, so a name the new table lacks falls back to German, not to the previous
    // translation.
    s.translated.clear();
    s.refused.clear();
    for (const auto& [name, text] : texts)
    {
        const auto german = s.defaults.find(name);
        if (german == s.defaults.end())
            continue;
        // Formatting fills the German text's placeholders: a translation with others would fail
        // (or show the wrong value) at the moment the message is needed.
        if (FormatDirectives(text) != FormatDirectives(german->second))
            s.refused.push_back(name);
        else
            s.translated[name] = text;
    }
    // An unordered map has no fixed order; sorting makes the list repeatable.
    std::sort(s.refused.begin(), s.refused.end());
}

const std::vector<std::string>& RefusedTranslations()
{
    return TheStore().refused;
}

void RemoveTranslation()
{
    TheStore().translated.clear();
    TheStore().refused.clear();
}

} // namespace quarzel::i18n
