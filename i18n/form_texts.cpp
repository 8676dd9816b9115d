/*
 * Keeps the window keys of the installed translation in one process-wide map, apart from the
 * message texts.
 */
#include "i18n/form_texts.h"

namespace quarzel::i18n
{
namespace
{

std::unordered_map<std::string, std::string>& TheFormTexts()
{
    static std::unordered_map<std::string, std::string> texts;
    return texts;
}

} // namespace

const std::string* FormText(std::string_view key)
{
    const auto& texts = TheFormTexts();
    const auto found = texts.find(std::string(key));
    // The pointer leads into the map, so it lasts only until the next install or removal clears
    // it.
    return found == texts.end() ? nullptr : &found->second;
}

void InstallFormTexts(const std::unordered_map<std::string, std::string>& table)
{
    auto& texts = TheFormTexts();
    texts.clear();
    for (const auto& [name, text] : table)
        if (name.rfind(FormPrefix, 0) == 0)
            texts[name] = text;
}

void RemoveFormTexts()
{
    TheFormTexts().clear();
}

} // namespace quarzel::i18n
