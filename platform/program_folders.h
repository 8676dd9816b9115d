#pragma once

#include <string>
#include <vector>

namespace quarzel
{

// The shared data folder of an installed program: "<prefix>/share/quarzel" for an executable in
// "<prefix>/bin", when it exists; empty for a program run from its build or package folder.
std::string InstalledDataFolder(const std::string& executablePath);

// Where the translation files may lie: "translations" beside the executable, then the installed
// program's "<prefix>/share/quarzel/translations".
std::vector<std::string> TranslationFolders(const std::string& executablePath);

// The user's configuration folder for the program: $XDG_CONFIG_HOME/quarzel (an absolute one),
// else ~/.config/quarzel.
std::string UserConfigFolder();

// Chooses and installs the language of this run (i18n::LanguageChoice) from the option, the real
// environment and the system's UI language, with the translations of the program at
// executablePath. Returns the language used ("de", "en").
std::string SetUpProgramLanguage(const std::string& option, const std::string& executablePath);

} // namespace quarzel
