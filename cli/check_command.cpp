/*
 * Adds the sub-command that loads a firmware file, reports how many bytes it uses and, with
 * --dump, saves the loaded image. CLI11 fills a shared CheckOptions while parsing, then the
 * callback passes it to RunCheck, whose failures leave as exceptions.
 */
#include "cli/commands.h"

#include "cli/dump_file.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "i18n/messages.h"
#include "protocol/protocol_constants.h"
#include "tools/hex_loader.h"
#include "tools/memory_buffer.h"
#include "tools/text_conversions.h"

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

void RunCheck(const CheckOptions& options)
{
    // Must come before the write, which would otherwise replace the firmware file with its own
    // image.
    if (!options.dump.empty() && SameFile(options.firmware, options.dump))
        throw CLI::ValidationError("--dump", Format(msg::rserrdumpsame, {options.dump}));
    // Loaded exactly as the window loads it: the full-size buffer, strict record rules.
    MemoryBuffer memory(MaxMemorySize, true);
    LoadHexFile(options.firmware, memory, true);
    // Only the used bytes are written, not the full buffer. A load that throws gets no dump.
    if (!options.dump.empty())
        WriteDumpFile(options.dump, std::string(reinterpret_cast<const char*>(memory.Bytes()),
                                                static_cast<std::size_t>(memory.UsedSize())));
    std::cout << Format(msg::rsinfofirmwareok, {FormatByteCount(memory.UsedSize(), true), memory.UsedSize()})
              << '\n';
    if (!options.dump.empty())
        std::cout << Format(msg::rsinfodumpsaved, {options.dump}) << '\n';
}

} // namespace

void AddCheckCommand(CLI::App& app)
{
    // CLI11 keeps references to these fields and parses after this function has returned; the
    // callback's copy of the pointer keeps them alive.
    auto options = std::make_shared<CheckOptions>();
    CLI::App* check = app.add_subcommand("check", msg::rshelpcheck.name);
    check->add_option("FIRMWARE", options->firmware, msg::rshelpfirmware.name)->required();
    check->add_option("--dump", options->dump, msg::rshelpdump.name)->type_name(msg::rshelpimagefile.name);
    check->callback([options] { RunCheck(*options); });
}

} // namespace quarzel::cli
