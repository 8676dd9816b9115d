#pragma once

#include <string>
#include <unordered_map>

namespace quarzel
{

// Reads a catalogue translation: one "name<TAB>text" line per message, the format `quarzel-cli
// messages` prints. Names without a module ("rsidle") belong to the module i18n. In texts, "\n",
// "\r", "\t" and "\\" stand for line feed, carriage return, tab and backslash. Empty lines and lines
// beginning with "#" are skipped. A missing or unreadable file gives an empty table.
std::unordered_map<std::string, std::string> ReadTranslationFile(const std::string& fileName);

// The same on the file's text.
std::unordered_map<std::string, std::string> ParseTranslationText(const std::string& text);

} // namespace quarzel
