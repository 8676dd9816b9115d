/*
 * Builds the JSON text of one port's result by appending to a string. Line fixes the order of the
 * fields and sends text values through Quote, which escapes what may not stand raw in a JSON
 * string and asks Utf8SequenceLength whether bytes from 0x80 up form a character. No state is kept
 * between calls, and writing the line out is left to the caller.
 */
#include "cli/json_result_writer.h"

#include "cli/display_text.h"

#include <cstdio>

namespace quarzel::cli
{
namespace
{

// Any other mode gives an empty text, so the field is a string in every case.
std::string WireText(WireMode mode)
{
    switch (mode)
    {
    case WireMode::OneWire:
        return "1";
    case WireMode::TwoWire:
        return "2";
    default:
        return "";
    }
}

// Length of the well-formed UTF-8 sequence at text[at] (lead byte 0x80 or above): 2 to 4, or 0
// when it is not one (stray continuation, overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // The range allowed for the second byte; the leads E0, ED, F0 and F4 narrow it below.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could start nothing but overlong forms, and 80 to BF are continuations, so they
    // leave length at 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        // After E0 a second byte below A0 would be overlong (under U+0800); after ED one above 9F
        // would give a surrogate (from U+D800).
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        // After F0 a second byte below 90 would be overlong (under U+10000); after F4 one above 8F
        // would pass U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    // Must come before the reads of byte(1) and later ones, which could run past the end: a lead
    // E2 as the last of 3 bytes has 2 + 3 > 3 and gives 0.
    if (length == 0 || at + length > text.size())
        return 0;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF)
            return 0;
    return length;
}

} // namespace

std::string JsonResultWriter::Quote(const std::string& text)
{
    std::string out = "\"";
    auto escapeByte = [&out](unsigned char u)
    {
        // Six characters and the terminator fit, as a byte has at most two hex digits.
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
        out += escaped;
    };
    for (std::size_t i = 0; i < text.size();)
    {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80)
        {
            // File and port names are bytes: what is not UTF-8 goes out byte for byte as \u00XX,
            // so every line stays valid JSON and a Latin-1 name still reads right.
            const std::size_t length = Utf8SequenceLength(text, i);
            if (length == 0)
            {
                escapeByte(u);
                ++i;
            }
            else
            {
                out.append(text, i, length);
                i += length;
            }
            continue;
        }
        ++i;
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // JSON demands the escape below 0x20; DEL could stand raw but is escaped too.
            if (u < 0x20 || u == 0x7F)
                escapeByte(u);
            else
                out += c;
        }
    }
    return out + "\"";
}

// Each field after port brings its own leading comma, so port has to stay first. Numbers and
// booleans go in bare.
std::string JsonResultWriter::Line(const PortResult& r, bool repeat)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", r.Seconds);
    std::string line = "{";
    line += "\"port\":" + Quote(r.Port);
    line += ",\"ok\":" + std::string(r.Ok() ? "true" : "false");
    line += ",\"message\":" + Quote(WithoutCarriageReturns(r.Message));
    line += ",\"exit\":" + std::to_string(r.Exit());
    line += ",\"interrupted\":" + std::string(r.Outcome == UpdateOutcome::Interrupted ? "true" : "false");
    line += ",\"bytes\":" + std::to_string(r.Facts.BytesWritten);
    line += ",\"seconds\":" + std::string(seconds);
    // No log is null, not an empty string.
    line += ",\"log\":" + (r.Log.empty() ? std::string("null") : Quote(r.Log));
    line += ",\"signature\":" + Quote(r.Facts.Signature);
    line += ",\"device\":" + Quote(r.Facts.Device);
    line += ",\"wire\":" + Quote(WireText(r.Facts.WireMode));
    line += ",\"attempts\":" + std::to_string(r.Facts.Attempts);
    line += ",\"hint\":" + (r.Facts.Hint == ConnectionHint::None ? std::string("null")
                                                                 : Quote(ConnectionHintName(r.Facts.Hint)));
    const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    line += ",\"programmed\":" + flag(r.Facts.Programmed);
    line += ",\"verified\":" + flag(r.Facts.Verified);
    line += ",\"crc\":" + flag(r.Facts.CrcChecked);
    line += ",\"started\":" + flag(r.Facts.Started);
    // Without repeat these two keys are absent, not zero; the parameter decides this, not
    // r.Repeat.
    if (repeat)
    {
        line += ",\"succeeded\":" + std::to_string(r.Succeeded);
        line += ",\"failed\":" + std::to_string(r.Failed);
    }
    return line + "}";
}

} // namespace quarzel::cli
