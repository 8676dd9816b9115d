/*
 * Converts text between UTF-8 and UTF-16 with two system calls each way, the first to learn the
 * size and the second to fill a string of that size.
 */
#include "platform/win32_text.h"

#include "platform/win32_windows.h"

namespace quarzel
{

std::wstring Utf8ToWide(const std::string& text)
{
    if (text.empty())
        return {};
    // With an explicit length the size includes no terminating NUL. Empty text has already
    // returned, since a length of zero makes this call fail.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

std::string WideToUtf8(const wchar_t* text, std::size_t length)
{
    if (length == 0)
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), result.data(), size, nullptr, nullptr);
    return result;
}

} // namespace quarzel
