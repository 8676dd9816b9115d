#include "cli/json_result_writer.h"

#include "cli/display_text.h"

#include <cstdio>

namespace quarzel::cli
{
namespace
{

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

} // namespace

std::string JsonResultWriter::Quote(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        const auto u = static_cast<unsigned char>(c);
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
            if (u < 0x20 || u == 0x7F)
            {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out += escaped;
            }
            else
            {
                out += c;
            }
        }
    }
    return out + "\"";
}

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
    if (repeat)
    {
        line += ",\"succeeded\":" + std::to_string(r.Succeeded);
        line += ",\"failed\":" + std::to_string(r.Failed);
    }
    return line + "}";
}

} // namespace quarzel::cli
