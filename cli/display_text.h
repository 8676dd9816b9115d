#pragma once

#include <string>

namespace quarzel::cli
{

// The text with each CR LF of a composed message as a single LF, for a line on a terminal or in JSON.
std::string WithoutCarriageReturns(const std::string& text);

// The text with every CR LF of a composed message as LF, repeated until none is left, and its other
// control characters escaped (EscapeControls), for a terminal.
std::string TerminalText(std::string text);

// The text with each control character (below 0x20, and DEL) written as \xNN, except line feeds and
// tabs when keepLines: a serial number or a settings value must neither drive the terminal nor, as
// a NUL, cut the line short.
std::string EscapeControls(const std::string& text, bool keepLines = true);

// Columns a UTF-8 text takes on a terminal: one per character (our texts hold no wide ones).
std::size_t DisplayWidth(const std::string& text);

// The text cut to at most width columns, never inside a character, with "…" where it was cut.
std::string FitToWidth(const std::string& text, std::size_t width);

// The text padded with blanks to width columns (left-aligned; right-aligned when right is set).
std::string PadToWidth(const std::string& text, std::size_t width, bool right = false);

} // namespace quarzel::cli
