/*
 * Loads a firmware file and turns the loader's Exception into a result with a message, so a caller
 * reads Result instead of catching.
 */
#include "application/firmware_load.h"

#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "tools/hex_loader.h"

namespace quarzel
{

std::string FileNamePart(const std::string& path)
{
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

FirmwareLoad LoadFirmwareFile(const FileSystem& files, const std::string& fileName, MemoryBuffer& image)
{
    FirmwareLoad load;
    load.FilePart = FileNamePart(fileName);
    // Asks for any entry, not just a regular file, so a folder gets the loader's own message.
    // Result already starts as Missing.
    if (!files.Exists(fileName))
    {
        load.Message = i18n::Text(msg::rserrfilemissing);
        return load;
    }
    try
    {
        LoadHexFile(fileName, image, true);
        load.Result = FirmwareLoad::Outcome::Loaded;
    }
    catch (const Exception& e)
    {
        load.Result = FirmwareLoad::Outcome::Failed;
        load.Message = e.what();
    }
    return load;
}

} // namespace quarzel
