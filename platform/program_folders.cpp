/*
 * Works out where the program finds its data, translations and user configuration, and sets up its
 * language from them. The data and translation folders derive from the executable's path, the
 * configuration folder from the environment. The language setup passes the translation folders on
 * together with the sources of the user's preference.
 */
#include "platform/program_folders.h"

#include "i18n/language_choice.h"
#include "platform/program_environment.h"

#include <cstdlib>
#include <filesystem>

namespace quarzel
{
namespace
{

namespace fs = std::filesystem;

// An unset variable and an empty one look the same to callers; the null from getenv must not reach
// the string constructor.
std::string EnvOrEmpty(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

std::string InstalledDataFolder(const std::string& executablePath)
{
    if (executablePath.empty())
        return {};
    const fs::path bin = fs::path(executablePath).parent_path();
    if (bin.filename() != "bin")
        return {};
    const fs::path data = bin.parent_path() / "share" / "quarzel";
    // With an error code, a folder that cannot be examined counts as absent instead of throwing.
    std::error_code error;
    return fs::is_directory(data, error) ? data.string() : std::string();
}

std::vector<std::string> TranslationFolders(const std::string& executablePath)
{
    std::vector<std::string> folders;
    if (executablePath.empty())
        return folders;
    // Added without checking that it exists, unlike the installed folder below.
    folders.push_back((fs::path(executablePath).parent_path() / "translations").string());
    if (const std::string data = InstalledDataFolder(executablePath); !data.empty())
        folders.push_back((fs::path(data) / "translations").string());
    return folders;
}

std::string UserConfigFolder()
{
    std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
    // A relative value is ignored, as the result would otherwise depend on the working directory.
    if (config.empty() || fs::path(config).is_relative())
    {
        const std::string home = EnvOrEmpty("HOME");
        config = (fs::path(home.empty() ? "/tmp" : home) / ".config").string();
    }
    return (fs::path(config) / "quarzel").string();
}

std::string SetUpProgramLanguage(const std::string& option, const std::string& executablePath)
{
    i18n::LanguageChoice::Sources sources;
    sources.option = option;
    sources.environment = EnvOrEmpty;
    sources.systemUiLanguage = SystemUiLanguage();
    return i18n::LanguageChoice::Install(i18n::LanguageChoice::Candidates(sources),
                                         TranslationFolders(executablePath));
}

} // namespace quarzel
