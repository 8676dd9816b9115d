/*
 * Asks Windows for the path of the running program and the user's display language, each as UTF-8
 * and empty on failure.
 */
#include "platform/program_environment.h"

#include "platform/win32_text.h"
#include "platform/win32_windows.h"

#include <cwchar>
#include <vector>

namespace quarzel
{

std::string RunningExecutablePath()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;)
    {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer size means the path was cut off, so the buffer doubles and
        // the call repeats: 260, 520, 1040.
        if (length < buffer.size())
            return WideToUtf8(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::string SystemUiLanguage()
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH,
                         0) == 0)
        return {};
    return WideToUtf8(name, wcslen(name));
}

} // namespace quarzel
