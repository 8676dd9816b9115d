#include "update/connection_hint_text.h"

#include "i18n/catalogue.h"
#include "i18n/format.h"

namespace quarzel
{

std::string ConnectionHintText(TConnectionHint hint, const TUpdateSettings& settings)
{
    const std::string dtr = settings.ToggleDTR ? std::string() : i18n::Text(msg::rshintdtr);
    const int baud = settings.BaudRate;
    switch (hint)
    {
    case chSilent:
        return Format(
            msg::rshintsilent,
            {dtr, baud, i18n::Text(settings.InvertCom ? msg::rshintinvertoff : msg::rshintinverton)});
    case chEchoOnly:
        return Format(msg::rshintecho, {dtr, baud});
    case chComplement:
        return i18n::Text(msg::rshintcomplement);
    case chSteady:
        return Format(msg::rshintsteady, {baud});
    case chSporadic:
        return Format(msg::rshintsporadic, {baud});
    case chBusy:
        return Format(msg::rshintbusy, {baud});
    case chNoSync:
        return i18n::Text(msg::rshintnosync);
    case chNone:
    case chConnectionLost:
    case chPermissionDenied:
    case chPortHeld:
        break;
    }
    return {};
}

} // namespace quarzel
