#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quarzel::i18n
{

// Chooses the language of a run and installs its texts. The same rule holds for the window and the
// command line: an explicit choice (--lang, then QUARZEL_LANG), else the system's language; German
// when nothing asked for has a translation.
class LanguageChoice
{
  public:
    struct Sources
    {
        std::string option;                                  // --lang, empty when not given
        std::function<std::string(const char*)> environment; // variable lookup, empty when unset
        std::string systemUiLanguage; // Windows: the user's UI language; empty where the environment tells
    };

    // Language names to try, best first, cleaned to letters and "_" ("en_US.UTF-8" gives "en_US", then
    // "en"). Names that are not plain language names ("../x") are left out.
    static std::vector<std::string> Candidates(const Sources& sources);

    // Installs the first candidate that is German or has "quarzel_<name>.tsv" in one of the folders:
    // the catalogue texts and the window texts. German (the defaults) when none has. Returns the
    // language used, as named by its file ("en", "de_AT"), or "de".
    static std::string Install(const std::vector<std::string>& candidates,
                               const std::vector<std::string>& translationFolders);
};

} // namespace quarzel::i18n
