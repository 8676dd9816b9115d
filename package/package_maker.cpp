/*
 * Turns one request into a finished zip in two phases. MakePackage first test-loads the firmware,
 * then checks the program folder, the firmware's name and the output, refusing with PackageError.
 * Only then does it open a ZipWriter and add program files, settings and firmware in that order;
 * Finish gives the archive its name. Errors in the second phase are plain Exceptions, and
 * unwinding the writer removes the partial archive.
 */
#include "package/package_maker.h"

#include "i18n/catalogue.h"
#include "i18n/format.h"
#include "package/package_error.h"
#include "package/program_files.h"
#include "package/zip_writer.h"
#include "protocol/protocol_constants.h"
#include "tools/hex_loader.h"
#include "tools/memory_buffer.h"
#include "tools/regular_file.h"
#include "tools/text_conversions.h"
#include "update/package_firmware_check.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace quarzel
{
namespace
{

namespace fs = std::filesystem;

constexpr const char* PackageSettingsName = "Quarzel.ini";

fs::path PathOf(const std::string& utf8)
{
    // Going through char8_t makes the path take the bytes as UTF-8; a plain char string would be
    // read in the system code page on Windows.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string Lower(std::string text)
{
    // tolower needs a value in the range of unsigned char, so the lambda's parameter type keeps
    // negative chars away from it.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The whole file; throws Exception with the reason it cannot be read.
std::string ReadBytes(const std::string& fileName)
{
    const RegularFile file(fileName);
    switch (file.Status())
    {
    case RegularFile::Result::Opened:
        break;
    case RegularFile::Result::Missing:
        throw Exception(i18n::Text(msg::rserrfilemissing) + ": " + NativeSeparators(fileName));
    case RegularFile::Result::Directory:
    case RegularFile::Result::NotRegular:
        throw Exception(Format(msg::rserrnotregularfile, {NativeSeparators(fileName)}));
    case RegularFile::Result::Failed:
        throw Exception(
            Format(msg::rserrfileread, {NativeSeparators(fileName), std::strerror(file.Error())}));
    }
    std::string bytes;
    // The size only saves reallocations; the loop below reads until the file gives no more.
    bytes.reserve(static_cast<std::size_t>(file.Size()));
    char chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.Handle())) > 0)
        bytes.append(chunk, n);
    // fread returns 0 at the end and on an error alike; ferror tells them apart, so a partly read
    // file is not taken for a whole one.
    if (std::ferror(file.Handle()))
        throw Exception(Format(msg::rserrfileread, {NativeSeparators(fileName), std::strerror(EIO)}));
    return bytes;
}

DosDateTime ModifiedTime(const fs::path& path)
{
    std::error_code ec;
    const auto time = fs::last_write_time(path, ec);
    // An unreadable time does not stop the package: the entry gets the current time instead.
    if (ec)
        return DosDateTime::FromTime(std::time(nullptr));
    // file_clock may count from another epoch than system_clock, so the time is converted before
    // it becomes a time_t.
    const auto system = std::chrono::file_clock::to_sys(time);
    return DosDateTime::FromTime(std::chrono::system_clock::to_time_t(system));
}

// The settings file as Windows editors show it.
std::string WindowsLines(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Only a bare LF gets a CR: "a\nb\r\n" becomes "a\r\nb\r\n", with no CR doubled.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

} // namespace

SettingsFile PackageSettings(SettingsFile settings, const std::string& firmwareName,
                             std::string_view firmwareBytes)
{
    settings.PackageEnabled = true;
    // filename() drops the folders: "work/fw.hex" becomes "fw.hex", which is also the entry name
    // MakePackage uses.
    settings.FirmwareFilename = Utf8(PathOf(firmwareName).filename());
    StampPackageFirmware(settings, firmwareBytes);
    return settings;
}

PackageSummary MakePackage(const PackageRequest& request)
{
    // The firmware, read once: the bytes that are checked are the bytes that are shipped.
    std::string firmware;
    try
    {
        firmware = ReadBytes(request.Firmware);
        MemoryBuffer image(MaxMemorySize, true);
        // The image is not used afterwards: loading it is the check, and an Exception from here or
        // from the read becomes FirmwareUnusable.
        LoadHexText(firmware, image, true);
    }
    catch (const Exception& e)
    {
        throw PackageError(PackageProblem::FirmwareUnusable,
                           i18n::Text(msg::rserrloadfirmware) + "\n" + e.what());
    }
    const std::string firmwareName = Utf8(PathOf(request.Firmware).filename());

    const fs::path folder = PathOf(request.ProgramFolder);
    std::error_code ec;
    // An empty folder must be refused by itself, as the joined path would then be looked up in the
    // current directory.
    if (request.ProgramFolder.empty() || !fs::is_regular_file(folder / WindowsProgramName, ec))
        throw PackageError(PackageProblem::NoProgram,
                           Format(msg::rserrpackagenoprogram, {NativeSeparators(request.ProgramFolder)}));
    const std::vector<std::string> programFiles = ProgramFiles(request.ProgramFolder);
    const std::string lowerFirmware = Lower(firmwareName);
    // Compared without case because Windows would unpack "Readme.txt" and "README.TXT" onto each
    // other. The settings name needs its own test, since ProgramFiles leaves out *.ini.
    if (lowerFirmware == Lower(PackageSettingsName) ||
        std::any_of(programFiles.begin(), programFiles.end(),
                    [&](const std::string& file) { return Lower(file) == lowerFirmware; }))
        throw PackageError(PackageProblem::FirmwareUnusable,
                           Format(msg::rserrpackagefirmwarename, {firmwareName}));

    const fs::path output = PathOf(request.Output);
    // symlink_status does not follow links, so a dangling link counts as existing too. A zip that
    // appears after this test is still kept, by the no-replace rename in Finish.
    if (!request.Replace && fs::exists(fs::symlink_status(output, ec)))
        throw PackageError(PackageProblem::OutputExists,
                           Format(msg::rserrpackageexists, {NativeSeparators(request.Output)}));

    ZipWriter zip(request.Output);
    // stem() drops only the last extension: "out/tool-1.2.zip" gives "tool-1.2/".
    const std::string top = Utf8(output.stem()) + "/";
    PackageSummary summary;
    const auto add = [&](const std::string& name, std::string_view bytes, DosDateTime time)
    {
        zip.Add(top + name, bytes, time);
        summary.Entries.push_back(top + name);
    };
    for (const std::string& file : programFiles)
    {
        const fs::path path = folder / PathOf(file);
        add(file, ReadBytes(Utf8(path)), ModifiedTime(path));
    }
    const SettingsFile settings = PackageSettings(request.Settings, firmwareName, firmware);
    // The settings text is generated here and has no file time of its own, so it carries the
    // current time.
    add(PackageSettingsName, WindowsLines(SettingsFileText(settings)),
        DosDateTime::FromTime(std::time(nullptr)));
    add(firmwareName, firmware, ModifiedTime(PathOf(request.Firmware)));
    zip.Finish(request.Replace);
    // Read after Finish, because the central directory written there counts towards the size.
    summary.Size = zip.Size();
    return summary;
}

} // namespace quarzel
