#pragma once

#include <string>

namespace quarzel
{

// Full path of the running program's executable (UTF-8); empty when the system does not tell.
std::string RunningExecutablePath();

// The user's UI language as the system names it ("en_US"); Windows only, empty elsewhere, where
// the locale variables of the environment say it.
std::string SystemUiLanguage();

} // namespace quarzel
