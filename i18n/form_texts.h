#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace quarzel::i18n
{

// The window's own captions and hints, which are not catalogue messages. A translation names them
// "TMainWindow.<object name>.Caption" (text, title or tab caption) and "TMainWindow.<object name>.Hint";
// the window keeps its German design text where the translation has none.
inline constexpr std::string_view FormPrefix = "TMainWindow.";

// The translated text of a window key, or null.
const std::string* FormText(std::string_view key);

// Takes the window keys of a translation table (others are ignored); replaces the previous ones.
void InstallFormTexts(const std::unordered_map<std::string, std::string>& table);

// Back to the German texts the controls were built with.
void RemoveFormTexts();

} // namespace quarzel::i18n
