#include "i18n/catalogue.h"

#include "i18n/catalogue_table.h"

namespace quarzel::i18n
{
namespace
{

struct Store
{
    std::unordered_map<std::string, std::string> defaults;
    std::unordered_map<std::string, std::string> translated;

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
    s.translated.clear();
    for (const auto& [name, text] : texts)
        if (s.defaults.count(name))
            s.translated[name] = text;
}

void RemoveTranslation()
{
    TheStore().translated.clear();
}

} // namespace quarzel::i18n
