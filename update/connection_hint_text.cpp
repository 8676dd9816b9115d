/*
 * Picks the catalogue text for a failed connection's hint class and fills in the baud rate where
 * the text takes one.
 */
#include "update/connection_hint_text.h"

#include "i18n/catalogue.h"
#include "i18n/format.h"

namespace quarzel
{

std::string ConnectionHintText(ConnectionHint hint, const UpdateOptions& options)
{
    // Left empty when the run already toggles DTR; the empty string still fills its place in the
    // formatted texts.
    const std::string dtr = options.ToggleDTR ? std::string() : i18n::Text(msg::rshintdtr);
    const int baud = options.Baud();
    switch (hint)
    {
    // The inversion text is the opposite of the current setting: with InvertCom on, the "off" text
    // is chosen.
    case ConnectionHint::Silent:
        return Format(
            msg::rshintsilent,
            {dtr, baud, i18n::Text(options.InvertCom ? msg::rshintinvertoff : msg::rshintinverton)});
    case ConnectionHint::EchoOnly:
        return Format(msg::rshintecho, {dtr, baud});
    case ConnectionHint::Complement:
        return i18n::Text(msg::rshintcomplement);
    case ConnectionHint::Steady:
        return Format(msg::rshintsteady, {baud});
    case ConnectionHint::Sporadic:
        return Format(msg::rshintsporadic, {baud});
    case ConnectionHint::Busy:
        return Format(msg::rshintbusy, {baud});
    case ConnectionHint::NoSync:
        return i18n::Text(msg::rshintnosync);
    // Listed instead of a default, so a compiler can warn when a new class is not handled.
    case ConnectionHint::None:
    case ConnectionHint::ConnectionLost:
    case ConnectionHint::PermissionDenied:
    case ConnectionHint::PortHeld:
        break;
    }
    return {};
}

} // namespace quarzel
