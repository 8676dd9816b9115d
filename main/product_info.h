#pragma once

namespace quarzel::product
{

// Maker's data shown on the "Sonstiges" tab; the address is opened by a click on the copyright line.
inline constexpr const char* CopyrightLine = "© 2023 Quarzel-Projekt";
inline constexpr const char* WebAddress = "https://quarzel.example.org/";
// The build date the about line shows, whatever the version resource holds.
inline constexpr const char* BuildDate = "2023/05/01";

} // namespace quarzel::product
