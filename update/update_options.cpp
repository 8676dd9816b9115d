#include "update/update_options.h"

#include "tools/text_conversions.h"
#include "update/option_rule.h"

namespace quarzel
{

FirmwareKeyMode UpdateOptions::KeyMode() const
{
    if (!FirmwareKeyEnabled)
        return FirmwareKeyMode::None;
    return FirmwareKeyOnce ? FirmwareKeyMode::Once : FirmwareKeyMode::EveryTenth;
}

UpdateOptions EffectiveOptions(const UpdateOptions& options)
{
    UpdateOptions e;
    if (options.AdvancedMode)
        e = options;
    else
    {
        // Only what is not an advanced option is taken over.
        e.ComPort = options.ComPort;
        e.PortName = options.PortName;
        e.Password = options.Password;
        e.FirmwareFilename = options.FirmwareFilename;
        e.PackageModeActive = options.PackageModeActive;
    }
    e.BaudRate = e.Baud();
    // Whoever filled the options, the attempts stay bounded (the session counts them plus one).
    e.ConnectTries = OptionRule::ConnectTries.FromFile(e.ConnectTries);
    return e;
}

std::string FirmwareKeyBytes(const UpdateOptions& options)
{
    if (options.KeyMode() == FirmwareKeyMode::None)
        return {};
    return options.KeyFormat == FirmwareKeyFormat::Hex ? HexKeyToText(options.FirmwareKeyText)
                                                       : options.FirmwareKeyText;
}

} // namespace quarzel
