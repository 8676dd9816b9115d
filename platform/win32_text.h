#pragma once

#include <cstddef>
#include <string>

namespace quarzel
{

// UTF-8 <-> UTF-16 for the wide Windows API; our interfaces speak UTF-8.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const wchar_t* text, std::size_t length);

} // namespace quarzel
