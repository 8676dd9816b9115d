/*
 * Loads a file's version resource once in the constructor and looks up single strings in it
 * afterwards. The constructor fetches the raw block, takes the first language and code page listed
 * there and builds the table path from them; Entry appends a name to that path. Both members stay
 * empty when a step fails, and Entry then returns nullopt.
 */
#include "platform/win32_version_resource.h"

#include "platform/win32_windows.h"

#include "platform/program_environment.h"
#include "platform/win32_text.h"

#include <cwchar>

namespace quarzel
{
Win32VersionResource::Win32VersionResource(const std::string& filePath)
{
    const std::wstring path = Utf8ToWide(filePath.empty() ? RunningExecutablePath() : filePath);
    if (path.empty())
        return;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return;
    std::string data(size, '\0');
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return;

    struct Translation
    {
        WORD Language;
        WORD CodePage;
    };
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
        length < sizeof(Translation))
        return;
    const auto* translation = static_cast<const Translation*>(value);
    wchar_t table[64];
    // Four hex digits each: language 0x0409 with code page 0x04B0 gives
    // "\StringFileInfo\040904b0\".
    std::swprintf(table, 64, L"\\StringFileInfo\\%04x%04x\\", translation->Language, translation->CodePage);
    m_tablePath = table;
    // Stored last, so a non-empty m_data means that the table path is set too.
    m_data = std::move(data);
}

std::optional<std::string> Win32VersionResource::Entry(const std::string& name) const
{
    if (m_data.empty())
        return std::nullopt;
    const std::wstring query = m_tablePath + Utf8ToWide(name);
    void* value = nullptr;
    UINT length = 0;
    // VerQueryValue does not write, but its interface takes a non-const block.
    if (!VerQueryValueW(const_cast<char*>(m_data.data()), query.c_str(), &value, &length) || !value)
        return std::nullopt;
    const auto* text = static_cast<const wchar_t*>(value);
    // The length counts characters and may include the terminating NUL.
    std::size_t chars = length;
    while (chars > 0 && text[chars - 1] == L'\0')
        --chars;
    return WideToUtf8(text, chars);
}

} // namespace quarzel
