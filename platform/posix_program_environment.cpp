/*
 * Finds the running executable through the /proc/self/exe link, empty on error, and reports no UI
 * language.
 */
#include "platform/program_environment.h"

#include <filesystem>
#include <system_error>

namespace quarzel
{

std::string RunningExecutablePath()
{
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string SystemUiLanguage()
{
    return {};
}

} // namespace quarzel
