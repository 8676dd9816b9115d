// quarzel-devsim: a bootloader device in software on a pseudo-terminal (or a given tty).
//
// The first line on stdout is "PORT <device the host opens>"; with --com N a second line
// "COM COM<N>" follows once the link is in the port folder. Then the simulator runs until a
// signal (SIGTERM, SIGINT) or, with --once, until the session is over.
#include "platform/com_port_names.h"
#include "platform/com_port_registration.h"
#include "sim/device_simulator.h"
#include "sim/line_endpoint.h"
#include "sim/stop_signals.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <sys/prctl.h>

namespace
{

// Turns "1E 95 0F" into the bytes 0x1E, 0x95, 0x0F. Separators are dropped before the digits are
// paired, so "1E950F" and "1:E9-50F" give the same three bytes, and a text without digits gives no
// bytes. Bad input is thrown as a CLI11 error, so main reports it like any other wrong option.
std::vector<std::uint8_t> ParseHexBytes(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (char c : text)
    {
        if (c == ' ' || c == ':' || c == '-' || c == ',')
            continue;
        // isxdigit is undefined for negative values, which a plain char can hold for bytes above
        // 0x7F; hence the cast.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw CLI::ValidationError("--signature", "hex digits expected: " + text);
        digits.push_back(c);
    }
    // Without this, "1E9" would pass as 0x1E, 0x09, because the last substr would hold a single
    // digit.
    if (digits.size() % 2 != 0)
        throw CLI::ValidationError("--signature", "an even number of hex digits expected: " + text);
    // Two hex digits give at most 0xFF, so stoi cannot throw here and the cast loses nothing.
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Turns "2.1" into the bytes 2, 1, one per number, with no limit on how many there are. An empty
// part is refused, so "", "2.", ".1" and "2..1" all fail.
std::vector<std::uint8_t> ParseRevision(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    std::size_t start = 0;
    for (;;)
    {
        std::size_t dot = text.find('.', start);
        std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The order of the tests matters: stoi is reached only with one to three decimal digits,
        // so it cannot throw. "256" then fails on its value, while "007" passes as 7.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > 255)
            throw CLI::ValidationError("--revision", "numbers 0..255 separated by points expected: " + text);
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(part)));
        if (dot == std::string::npos)
            return bytes;
        // After a trailing point start equals the text's length; substr allows that and gives an
        // empty part, which the next round refuses.
        start = dot + 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    using namespace quarzel;
    using namespace quarzel::sim;

    SimulatorOptions options;
    // A reference, so the options bound below write straight into what the simulator is built
    // from.
    DeviceOptions& device = options.Device;
    // Kept as text and parsed after the command line, so the defaults go through the same parsers
    // as given values.
    std::string revision = "2.1";
    std::string signature = "1E 95 0F";
    std::string fault = "none";
    bool noCrc = false;
    bool noVerify = false;

    CLI::App app{"Simulated bootloader device on a pseudo-terminal for Quarzel", "quarzel-devsim"};
    app.add_option("--tty", options.TtyPath, "Use this tty instead of a new pseudo-terminal");
    // The range is checked only for a given value; the default 0 stays outside it and means no
    // registration.
    app.add_option("--com", options.ComNumber, "Register the pseudo-terminal as COM<N> in the port folder")
        ->check(CLI::Range(1, MaxComPortNumber));
    app.add_option("--password", device.Password, "Bootloader password")->capture_default_str();
    app.add_option("--revision", revision, "Revision the device reports, e.g. 2.1")->capture_default_str();
    app.add_option("--signature", signature, "Chip signature as hex bytes")->capture_default_str();
    app.add_option("--flash-size", device.FlashSize, "User flash size in bytes")
        ->capture_default_str()
        ->check(CLI::Range(1, 0xFFFFFF));
    app.add_option("--buffer-size", device.BufferSize, "Receive buffer (programming block) size")
        ->capture_default_str()
        ->check(CLI::Range(1, 0xFFFF));
    app.add_flag("--no-crc", noCrc, "The CRC check command is not supported");
    app.add_flag("--no-verify", noVerify, "The verify command is not supported");
    app.add_flag("--refuse-start", device.RefuseStart, "Refuse the start command");
    app.add_flag("--one-wire", options.OneWire, "One-wire line: echo every byte the host sends");
    app.add_flag("--invert", options.Invert, "Bit-inverted line in both directions");
    app.add_flag("--echo-inverted", options.EchoInverted, "The one-wire echo comes back bit-inverted");
    // By LinePacer's formula a byte takes about 33333 us at 300 baud and 2.5 us at 4000000.
    // Leaving the option out is the way to get an unpaced line, as 0 is out of range.
    app.add_option("--baud", options.BaudRate, "Pace the line at this rate (10 bit times per byte)")
        ->check(CLI::Range(300, 4'000'000));
    app.add_option("--page-write-ms", device.PageWriteMs, "Flash page write time before each acknowledgement")
        ->check(CLI::Range(0, 60'000));
    app.add_option("--app-key", device.AppKey,
                   "An application runs first and enters the bootloader on this firmware key");
    app.add_option("--app-talk-ms", device.AppTalkMs,
                   "The running application sends a status line every this many ms")
        ->check(CLI::Range(0, 60'000));
    app.add_option("--latency-timer", options.LatencyTimerMs,
                   "A USB adapter holds the device's bytes up to this many ms (0: no adapter)")
        ->check(CLI::Range(0, 255));
    app.add_option(
        "--latency-timer-file", options.LatencyTimerFile,
        "The adapter's timer stands in this file (like sysfs latency_timer); the host may write it");
    app.add_option("--power-on-after", device.PowerOnAfterMs, "The device stays silent for this many ms")
        ->check(CLI::Range(0, 3'600'000));
    // CLI11 takes an empty string from a check as acceptance and any other text as the error. The
    // check runs on given values only, so ParseDeviceFault must also know the default "none": its
    // result is dereferenced after parsing.
    app.add_option("--fault", fault,
                   "silence|garbage|refuse|wrong-verdict|crc-mismatch|busy|hangup|wrong-baud")
        ->check([](const std::string& value)
                { return ParseDeviceFault(value) ? std::string() : "unknown fault " + value; });
    app.add_option("--fault-block", device.FaultBlock, "Programming block (from 1) where the fault strikes")
        ->check(CLI::Range(1, 1'000'000));
    app.add_option("--flash-out", options.FlashOut, "Write the programmed flash to this file");
    app.add_flag("--once", options.Once, "Exit after the firmware was started or the host closed the line");
    app.add_flag("--log", options.Log, "Trace the line on stderr");

    // The two text parsers run inside the try as well, so their errors get the same message and
    // exit code as CLI11's own.
    try
    {
        app.parse(argc, argv);
        device.Revision = ParseRevision(revision);
        device.Signature = ParseHexBytes(signature);
    }
    catch (const CLI::ParseError& e)
    {
        // Help also arrives as a ParseError, with exit code 0. Every other one becomes 2, which
        // sets usage errors apart from the 1 of a failed run.
        return app.exit(e) == 0 ? 0 : 2;
    }
    device.Fault = *ParseDeviceFault(fault);
    device.CrcSupported = !noCrc;
    device.VerifySupported = !noVerify;
    if (device.Password.empty())
    {
        std::fprintf(stderr, "quarzel-devsim: the password must not be empty\n");
        return 2;
    }

    // Installed before the port is announced, so a caller that reads the PORT line and signals at
    // once still gets an orderly end.
    const int stopSignals = sim::CatchStopSignals();
    if (stopSignals < 0)
        return 1;
    // A paced line needs its wake-ups on time, not within the default 50 us of timer slack.
    if (options.BaudRate > 0)
        prctl(PR_SET_TIMERSLACK, 1UL);

    // On an exception the locals go in reverse order: the registration first, then the simulator,
    // then the line it refers to. Keep the line declared before the simulator.
    try
    {
        LineEndpoint line(options.TtyPath, options.BaudRate);
        // Before the host learns the port: the adapter's timer file must be there when it opens it.
        DeviceSimulator simulator(options, line);
        // Held while the simulator runs: killed, it leaves a link that no longer counts as a port.
        // Registered before the port is announced, so a refused number announces nothing.
        std::optional<ComPortRegistration> registration;
        if (options.ComNumber > 0)
            registration.emplace(options.ComNumber, line.HostPath());
        std::printf("PORT %s\n", line.HostPath().c_str());
        if (registration)
            std::printf("COM COM%d\n", options.ComNumber);
        // Into a pipe stdout is fully buffered; without the flush the reader would wait for the
        // port while Run is already waiting for the host.
        std::fflush(stdout);

        std::string reason = simulator.Run(stopSignals);
        // If this throws, the handler below reports it with exit code 1, and unwinding still ends
        // the registration.
        simulator.WriteFlashFile();
        // Ended here rather than at the end of the block, so the registration is gone before the
        // closing log line appears.
        registration.reset();
        if (options.Log)
            std::fprintf(stderr, "quarzel-devsim: %s\n", reason.c_str());
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "quarzel-devsim: %s\n", e.what());
        return 1;
    }
    return 0;
}
