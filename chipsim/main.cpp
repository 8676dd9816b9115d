// quarzel-chipsim: an AVR of the chip table on simavr running a bootloader build, its line (the USART,
// or the pin of a software UART) on a pseudo-terminal.
//
// The first line on stdout is "PORT <device the host opens>"; with --com N a second line
// "COM COM<N>" follows once the link is in the port folder. "APP RUNNING" follows when the
// application first drives its pin. Then it runs until a signal (SIGTERM, SIGINT) or, with --once,
// until the session is over.
#include "chipsim/chip_model.h"
#include "chipsim/chip_options.h"
#include "chipsim/chip_simulator.h"
#include "chipsim/emulated_chip.h"
#include "chipsim/firmware_file.h"
#include "platform/com_port_names.h"
#include "platform/com_port_registration.h"
#include "sim/line_endpoint.h"
#include "sim/stop_signals.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <sys/prctl.h>

// For sanitizer builds: simavr frees neither its IRQ pool nor the IRQs of the I/O registers when a
// chip is terminated.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libsimavr.so\n";
}

namespace
{

std::uint32_t ParseAddress(const std::string& text)
{
    std::size_t used = 0;
    unsigned long value = 0;
    try
    {
        value = std::stoul(text, &used, 0);
    }
    catch (const std::exception&)
    {
        used = 0;
    }
    if (used == 0 || used != text.size() || value > 0xFFFFFF)
        throw CLI::ValidationError("--boot-address", "an address such as 0x7C00 expected: " + text);
    return static_cast<std::uint32_t>(value);
}

// "PB5" -> port 'B', pin 5.
void ParsePin(const std::string& text, quarzel::chipsim::ChipOptions& options)
{
    if (text.size() != 3 || (text[0] != 'P' && text[0] != 'p') ||
        !std::isalpha(static_cast<unsigned char>(text[1])) || text[2] < '0' || text[2] > '7')
        throw CLI::ValidationError("--app-pin", "a pin such as PB5 expected: " + text);
    options.AppPort = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
    options.AppPin = text[2] - '0';
}

} // namespace

int main(int argc, char** argv)
{
    using namespace quarzel;
    using namespace quarzel::chipsim;

    ChipOptions options;
    std::string bootAddress;
    std::string appPin = "PB5";
    double eraseMs = -1;
    double writeMs = -1;
    std::uint32_t baud = 0;

    CLI::App app{"Emulated AVR running a Quarzel bootloader, its line on a pseudo-terminal",
                 "quarzel-chipsim"};
    app.add_option("--mcu", options.Mcu, "The chip, one of the chip table's")
        ->capture_default_str()
        ->check(CLI::IsMember(ChipModelNames()));
    app.add_option("--bootloader", options.Bootloader,
                   "Bootloader as Intel-Hex or ELF (default: the project's build for the chip)");
    app.add_option("--boot-address", bootAddress,
                   "Where the bootloader starts: the boot section start, or on a chip without one where "
                   "word 0 jumps (default: the bootloader's lowest address)");
    app.add_option("--app", options.Application, "Application image (Intel-Hex) loaded at 0");
    app.add_option("--page-erase-ms", eraseMs, "Page erase time (default: the datasheet's 4.5 ms)")
        ->check(CLI::Range(0.0, 1000.0));
    app.add_option("--page-write-ms", writeMs, "Page write time (default: the datasheet's 4.5 ms)")
        ->check(CLI::Range(0.0, 1000.0));
    app.add_option("--com", options.ComNumber, "Register the pseudo-terminal as COM<N> in the port folder")
        ->check(CLI::Range(1, MaxComPortNumber));
    app.add_option("--baud", baud,
                   "Line rate of the host on a software UART's pin (default: the chip table's rate)")
        ->check(CLI::Range(300, 1'000'000));
    app.add_flag("--one-wire", options.OneWire,
                 "One-wire line: both ends hear both transmitters (always so on a software UART's pin)");
    app.add_flag("--invert", options.Invert, "Bit-inverted line in both directions");
    app.add_option("--power-on-after", options.PowerOnAfterMs, "The chip is unpowered for this many ms")
        ->check(CLI::Range(0, 3'600'000));
    app.add_option("--app-pin", appPin, "Print APP RUNNING when the application drives this pin")
        ->capture_default_str();
    app.add_option("--flash-out", options.FlashOut, "Write the application flash to this file");
    app.add_flag("--once", options.Once, "Exit after the host closed the line or the application ran 5 s");
    app.add_flag("--log", options.Log, "Trace the line on stderr");

    try
    {
        app.parse(argc, argv);
        ParsePin(appPin, options);
        if (!bootAddress.empty())
            options.BootAddress = ParseAddress(bootAddress);
        if (baud != 0)
        {
            if (!FindChipModel(options.Mcu)->SoftwareUart())
                throw CLI::ValidationError("--baud", "the " + options.Mcu +
                                                         "'s USART runs at the rate its firmware sets");
            options.Baud = baud;
        }
    }
    catch (const CLI::ParseError& e)
    {
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (eraseMs >= 0)
        options.PageEraseMs = eraseMs;
    if (writeMs >= 0)
        options.PageWriteMs = writeMs;
    if (options.Bootloader.empty())
        options.Bootloader = std::string(QUARZEL_BOOTLOADER_DIR) + "/quarzel-boot-" + options.Mcu + ".hex";

    EmulatedChip::Setup setup;
    setup.Model = *FindChipModel(options.Mcu);
    if (options.PageEraseMs)
        setup.Model.PageEraseMs = *options.PageEraseMs;
    if (options.PageWriteMs)
        setup.Model.PageWriteMs = *options.PageWriteMs;
    setup.AppPort = options.AppPort;
    setup.AppPin = options.AppPin;
    std::optional<EmulatedChip> chip;
    try
    {
        setup.Bootloader = ReadFirmwareFile(options.Bootloader);
        setup.BootAddress = options.BootAddress;
        if (!options.Application.empty())
            setup.Application = ReadFirmwareFile(options.Application);
        chip.emplace(setup);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "quarzel-chipsim: %s\n", e.what());
        return 2;
    }

    const int stopSignals = sim::CatchStopSignals();
    if (stopSignals < 0)
        return 1;
    // Paced to the wall clock in steps of a fraction of a millisecond: wake-ups must be on time.
    prctl(PR_SET_TIMERSLACK, 1UL);

    int status = 0;
    try
    {
        sim::LineEndpoint line("", 0);
        ChipSimulator simulator(options, *chip, line);
        // Held while the chip runs: killed, it leaves a link that no longer counts as a port.
        // Registered before the port is announced, so a refused number announces nothing.
        std::optional<ComPortRegistration> registration;
        if (options.ComNumber > 0)
            registration.emplace(options.ComNumber, line.HostPath());
        std::printf("PORT %s\n", line.HostPath().c_str());
        if (registration)
            std::printf("COM COM%d\n", options.ComNumber);
        std::fflush(stdout);

        const std::string reason = simulator.Run(stopSignals);
        simulator.WriteFlashFile();
        registration.reset();
        if (options.Log)
            std::fprintf(stderr, "quarzel-chipsim: %s, %.4f of real time\n", reason.c_str(),
                         simulator.RealTimeRatio());
        const ChipLine& wire = simulator.Line();
        std::fprintf(stderr, "quarzel-chipsim: %llu %s, %llu check errors, at most %.1f ms behind real time",
                     static_cast<unsigned long long>(wire.Errors()), wire.ErrorKind(),
                     static_cast<unsigned long long>(simulator.Errors()), simulator.WorstLagMs());
        if (options.OneWire || chip->Model().SoftwareUart())
            std::fprintf(stderr, ", %llu collisions", static_cast<unsigned long long>(wire.Collisions()));
        std::fprintf(stderr, "\n");
        if (wire.Errors() > 0 || simulator.Errors() > 0)
            status = 3;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "quarzel-chipsim: %s\n", e.what());
        return 1;
    }
    return status;
}
