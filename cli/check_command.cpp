#include "cli/commands.h"

#include "i18n/exception.h"
#include "i18n/format.h"
#include "protocol/protocol_constants.h"
#include "tools/hex_loader.h"
#include "tools/memory_buffer.h"
#include "tools/text_conversions.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace quarzel::cli
{
namespace
{

struct CheckOptions
{
    std::string firmware;
    std::string dump;
};

void WriteImage(const std::string& fileName, const TMemoryBuffer& memory)
{
    const std::u8string name(fileName.begin(), fileName.end());
    const std::filesystem::path path(name);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
#ifdef _WIN32
        _wfopen(path.c_str(), L"wb"),
#else
        std::fopen(path.c_str(), "wb"),
#endif
        &std::fclose);
    const auto size = static_cast<std::size_t>(memory.UsedSize());
    if (!file || std::fwrite(memory.Bytes(), 1, size, file.get()) != size || std::fflush(file.get()) != 0)
        throw Exception(Format("Abbild konnte nicht geschrieben werden: %s", {fileName}));
}

void RunCheck(const CheckOptions& options)
{
    // Loaded exactly as the window loads it: the full-size buffer, strict record rules.
    TMemoryBuffer memory(MaxMemorySize, true);
    LoadHexFile(options.firmware, memory, true);
    if (!options.dump.empty())
        WriteImage(options.dump, memory);
    std::cout << "Firmware OK: " << FormatByteCount(memory.UsedSize(), true) << " (" << memory.UsedSize()
              << " Byte)\n";
    if (!options.dump.empty())
        std::cout << "Abbild gespeichert: " << options.dump << '\n';
}

} // namespace

void AddCheckCommand(CLI::App& app)
{
    auto options = std::make_shared<CheckOptions>();
    CLI::App* check = app.add_subcommand("check", "Firmware-Datei (Intel-Hex) laden und prüfen");
    check->add_option("FIRMWARE", options->firmware, "Firmware-Datei (.hex)")->required();
    check->add_option("--dump", options->dump, "Abbild (Adresse 0 bis zum letzten Byte) binär speichern")
        ->type_name("IMAGE.bin");
    check->callback([options] { RunCheck(*options); });
}

} // namespace quarzel::cli
