// Programming and verifying a 26 KiB image on the emulated ATmega328P (quarzel-chipsim running the
// project's bootloader, datasheet page erase and write times) at 115200 baud, through the real serial
// layer and session; beside it the same image against quarzel-devsim with the same page time.
//
// Each phase is compared with its line time: every byte that must cross the line (command, data,
// escape, acknowledgement and verdict bytes), 10 bits each at 115200 baud. For chipsim also its CPU
// time over the wall time of the whole run (one emulated chip).
#include "platform/posix_serial_port.h"
#include "protocol/bootloader_session.h"
#include "tests/support/chip_table.h"
#include "tests/support/chipsim_process.h"
#include "tests/support/devsim_process.h"
#include "tools/memory_buffer.h"

#include <benchmark/benchmark.h>

#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace
{

using namespace quarzel;

constexpr int ImageSize = 26 * 1024;
constexpr int LineBaud = 115200;
// Page erase plus page write, each the datasheet's 4.5 ms at most: what quarzel-devsim waits per block.
constexpr int DevsimPageMs = 9;

// Code-like bytes with a realistic share of the two escaped values ($13, $A5).
std::unique_ptr<MemoryBuffer> RealisticImage(int size = ImageSize)
{
    auto image = std::make_unique<MemoryBuffer>(MaxMemorySize, true);
    std::uint32_t state = 12345;
    for (int address = 0; address < size; ++address)
    {
        state = state * 1664525u + 1013904223u;
        std::uint8_t value = static_cast<std::uint8_t>(state >> 24);
        if (address % 97 == 3)
            value = 0x13;
        if (address % 89 == 11)
            value = 0xA5;
        image->SetByte(address, value);
    }
    image->Loaded = true;
    return image;
}

// Bytes on the line: programming (a block acknowledgement after each full block) and verifying.
std::pair<std::int64_t, std::int64_t> LineBytes(const MemoryBuffer& image, int blockSize)
{
    std::int64_t escaped = 0;
    for (int address = 0; address < image.UsedSize(); ++address)
    {
        const std::uint8_t value = image.Data[static_cast<std::size_t>(address)];
        escaped += (value == 0x13 || value == 0xA5) ? 2 : 1;
    }
    const std::int64_t acks = image.UsedSize() / blockSize;
    return {2 + escaped + acks + 2 + 1, 2 + escaped + 2 + 1};
}

double LineSeconds(std::int64_t count, int baud = LineBaud)
{
    return static_cast<double>(count) * 10.0 / baud;
}

double CpuSecondsOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Connects (not timed), then programs and verifies once per iteration (manual time). Returns the
// programming time of one run on average.
double MeasureProgramVerify(benchmark::State& state, const std::string& port, int baud = LineBaud,
                            int imageSize = ImageSize, bool resetJump = false)
{
    auto image = RealisticImage(imageSize);
    if (resetJump)
    {
        // A bootloader that keeps word 0 takes only an application whose word 0 is a jump (rjmp .).
        image->SetByte(0, 0xFF);
        image->SetByte(1, 0xCF);
    }
    PosixSerialPort serial;
    serial.OpenPort(port);
    serial.ConfigurePort(baud, 8, 'N', 1, false, false);
    SessionSettings settings;
    settings.Port = &serial;
    BootloaderSession routines(*image, settings);
    int tries = 50;
    routines.Connect(tries, nullptr);
    const int blockSize = routines.GetBufferSize();
    const auto [programBytes, verifyBytes] = LineBytes(*image, blockSize);
    double programSum = 0;
    double verifySum = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        bool ok = routines.ProgramFlash(blockSize, nullptr);
        const auto programmed = std::chrono::steady_clock::now();
        ok = ok && routines.VerifyFlash(nullptr);
        const auto verified = std::chrono::steady_clock::now();
        if (!ok)
        {
            state.SkipWithError("the device rejected the transfer");
            break;
        }
        const double program = std::chrono::duration<double>(programmed - start).count();
        const double verify = std::chrono::duration<double>(verified - programmed).count();
        state.SetIterationTime(program + verify);
        programSum += program;
        verifySum += verify;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["block"] = blockSize;
    state.counters["program_line_s"] = LineSeconds(programBytes, baud);
    state.counters["verify_line_s"] = LineSeconds(verifyBytes, baud);
    state.counters["program_ratio"] = programSum / runs / LineSeconds(programBytes, baud);
    state.counters["verify_ratio"] = verifySum / runs / LineSeconds(verifyBytes, baud);
    return programSum / runs;
}

void BM_Chipsim328p_26KiB_DatasheetPageTime(benchmark::State& state)
{
    test::TempDir folder;
    const auto started = std::chrono::steady_clock::now();
    test::ChipsimProcess chip({"--mcu", "atmega328p"}, folder.File("chip.txt"));
    MeasureProgramVerify(state, chip.Port());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.counters["chipsim_cpu_share"] = CpuSecondsOf(chip.Pid()) / wall;
    if (chip.Stop() != 0)
        state.SkipWithError(("chipsim found faults: " + test::ReadFile(folder.File("chip.txt"))).c_str());
}
BENCHMARK(BM_Chipsim328p_26KiB_DatasheetPageTime)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_Devsim_26KiB_SamePageTime(benchmark::State& state)
{
    test::DevsimProcess devsim({"--baud", std::to_string(LineBaud), "--flash-size", "31744", "--buffer-size",
                                std::to_string(state.range(0)), "--page-write-ms",
                                std::to_string(DevsimPageMs)});
    MeasureProgramVerify(state, devsim.Port());
}
BENCHMARK(BM_Devsim_26KiB_SamePageTime)
    ->ArgName("buffer")
    ->Arg(128)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One chip of each family at its table baud rate, with an image of up to 26 KiB that fits its user
// flash. A chip without read-while-write stops while a page is erased and written, so it cannot take
// the next block meanwhile: its floor is the line time plus both page times for every page, and
// program_floor_ratio compares with that.
void BM_ChipFamily(benchmark::State& state, const std::string& mcu)
{
    const test::ChipRow chip = test::FindChipRow(mcu);
    const int size = std::min<int>(ImageSize, static_cast<int>(chip.BootStart()));
    test::TempDir folder;
    test::ChipsimProcess sim({"--mcu", mcu}, folder.File("chip.txt"));
    const double program =
        MeasureProgramVerify(state, sim.Port(), static_cast<int>(chip.Baud), size, chip.BootMin == 0);
    if (chip.BootMin == 0)
    {
        const double pages = std::ceil(static_cast<double>(size) / chip.Page);
        const double floor = state.counters["program_line_s"] + pages * DevsimPageMs / 1000.0;
        state.counters["program_floor_s"] = floor;
        state.counters["program_floor_ratio"] = program / floor;
    }
    state.counters["baud"] = chip.Baud;
    if (sim.Stop() != 0)
        state.SkipWithError(("chipsim found faults: " + test::ReadFile(folder.File("chip.txt"))).c_str());
}
BENCHMARK_CAPTURE(BM_ChipFamily, atmega16, std::string("atmega16"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_ChipFamily, atmega644p, std::string("atmega644p"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_ChipFamily, atmega1284p, std::string("atmega1284p"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_ChipFamily, attiny85, std::string("attiny85"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_ChipFamily, attiny2313, std::string("attiny2313"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace
