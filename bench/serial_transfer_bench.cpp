// Programming and verifying a 32 KiB image through the real serial layer and session against
// quarzel-devsim on a pseudo-terminal.
//
// Paced: the simulator paces the line at 115200 baud; the figure is the transfer time against the
// line time of every byte that must cross the line (command, data, escape, acknowledgement and
// verdict bytes, 10 bits each). Unpaced: the host's own cost per programming block. Adapter latency:
// the simulator holds its bytes like a USB adapter with a 16 ms latency timer, with the host's
// low-latency setting reaching the adapter (through a fake sysfs tree whose latency_timer is the
// simulator's file) or not.
#include "platform/posix_low_latency.h"
#include "platform/posix_serial_port.h"
#include "protocol/bootloader_session.h"
#include "tests/support/devsim_process.h"
#include "tools/memory_buffer.h"

#include <benchmark/benchmark.h>

#include "tests/support/temp_dir.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace
{

using namespace quarzel;

constexpr int ImageSize = 32768;
constexpr int BlockSize = 128;
constexpr int LineBaud = 115200;

// Code-like bytes with a realistic share of the two escaped values ($13, $A5).
std::unique_ptr<MemoryBuffer> RealisticImage()
{
    auto image = std::make_unique<MemoryBuffer>(MaxMemorySize, true);
    std::uint32_t state = 12345;
    for (int address = 0; address < ImageSize; ++address)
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

struct LineBudget
{
    std::int64_t Program;
    std::int64_t Verify;
};

// Bytes on the line for programming (acknowledged blocks) and verifying the image.
LineBudget LineBytes(const MemoryBuffer& image)
{
    std::int64_t escaped = 0;
    for (int address = 0; address < image.UsedSize(); ++address)
    {
        std::uint8_t value = image.Data[static_cast<std::size_t>(address)];
        escaped += (value == 0x13 || value == 0xA5) ? 2 : 1;
    }
    std::int64_t acks = image.UsedSize() / BlockSize;
    std::int64_t program = 2 + escaped + acks + 2 + 1;
    std::int64_t verify = 2 + escaped + 2 + 1;
    return {program, verify};
}

struct Session
{
    // sysfsFor: given the simulator's device, the sysfs root the port is to use ("": the real one).
    explicit Session(const std::vector<std::string>& devsimArgs, bool ptyLineTiming,
                     const std::function<std::string(const std::string&)>& sysfsFor = {})
        : devsim(devsimArgs), image(RealisticImage()), routines(*image, OnPort(port))
    {
        if (sysfsFor)
            port.SetSysfsRoot(sysfsFor(devsim.Port()));
        port.SetPtyLineTiming(ptyLineTiming);
        port.OpenPort(devsim.Port());
        port.ConfigurePort(LineBaud, 8, 'N', 1, false, false);
        int tries = 20;
        routines.Connect(tries, nullptr);
    }

    quarzel::test::DevsimProcess devsim;
    std::unique_ptr<MemoryBuffer> image;
    PosixSerialPort port;
    BootloaderSession routines;

  private:
    static SessionSettings OnPort(SerialPort& line)
    {
        SessionSettings settings;
        settings.Port = &line;
        return settings;
    }
};

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

double LineSeconds(std::int64_t count)
{
    return static_cast<double>(count) * 10.0 / LineBaud;
}

// Programs and verifies the session's image once per iteration (manual time) and sets the counters
// that compare both steps with their line time.
void MeasureProgramVerify(benchmark::State& state, Session& session)
{
    const LineBudget bytes = LineBytes(*session.image);
    double worst = 0;
    double programSum = 0;
    double verifySum = 0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        bool ok = session.routines.ProgramFlash(BlockSize, nullptr);
        auto programmed = std::chrono::steady_clock::now();
        ok = ok && session.routines.VerifyFlash(nullptr);
        auto verified = std::chrono::steady_clock::now();
        if (!ok)
        {
            state.SkipWithError("the device rejected the transfer");
            break;
        }
        double program = std::chrono::duration<double>(programmed - start).count();
        double verify = std::chrono::duration<double>(verified - programmed).count();
        state.SetIterationTime(program + verify);
        programSum += program;
        verifySum += verify;
        worst = std::max(worst, (program + verify) / LineSeconds(bytes.Program + bytes.Verify));
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["line_bytes"] = static_cast<double>(bytes.Program + bytes.Verify);
    state.counters["line_s"] = LineSeconds(bytes.Program + bytes.Verify);
    state.counters["ratio"] = (programSum + verifySum) / runs / LineSeconds(bytes.Program + bytes.Verify);
    state.counters["program_ratio"] = programSum / runs / LineSeconds(bytes.Program);
    state.counters["verify_ratio"] = verifySum / runs / LineSeconds(bytes.Verify);
    state.counters["worst_ratio"] = worst;
}

void BM_ProgramVerify32KiB_Paced115200(benchmark::State& state)
{
    Session session({"--baud", std::to_string(LineBaud), "--buffer-size", std::to_string(BlockSize),
                     "--flash-size", std::to_string(ImageSize)},
                    true);
    MeasureProgramVerify(state, session);
}
BENCHMARK(BM_ProgramVerify32KiB_Paced115200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Programming and verifying at 115200 through an adapter with a 16 ms latency timer. Argument 1:
// the host's low-latency setting reaches the adapter; 0: it does not (no sysfs entry to write).
void BM_ProgramVerify32KiB_Paced115200_AdapterLatency16ms(benchmark::State& state)
{
    const bool lowLatency = state.range(0) != 0;
    quarzel::test::TempDir folder;
    const std::string timerFile = folder.File("latency_timer");
    const std::string sysfs = folder.File("sys");
    auto sysfsFor = [&](const std::string& device)
    {
        if (lowLatency)
        {
            const std::filesystem::path attribute = PosixLowLatency::LatencyTimerPath(device, sysfs);
            std::filesystem::create_directories(attribute.parent_path().parent_path());
            std::filesystem::create_directory_symlink(folder.Path(), attribute.parent_path());
        }
        return sysfs;
    };
    Session session({"--baud", std::to_string(LineBaud), "--buffer-size", std::to_string(BlockSize),
                     "--flash-size", std::to_string(ImageSize), "--latency-timer", "16",
                     "--latency-timer-file", timerFile},
                    true, sysfsFor);
    int timerMs = -1;
    std::ifstream(timerFile) >> timerMs;
    MeasureProgramVerify(state, session);
    state.counters["adapter_timer_ms"] = timerMs;
}
BENCHMARK(BM_ProgramVerify32KiB_Paced115200_AdapterLatency16ms)
    ->ArgName("low_latency")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_ProgramBlock_Unpaced(benchmark::State& state)
{
    Session session({"--buffer-size", std::to_string(BlockSize), "--flash-size", std::to_string(ImageSize)},
                    false);
    const int blocks = ImageSize / BlockSize;
    double cpu = 0;
    for (auto _ : state)
    {
        double cpuStart = ProcessCpuSeconds();
        auto start = std::chrono::steady_clock::now();
        if (!session.routines.ProgramFlash(BlockSize, nullptr))
        {
            state.SkipWithError("the device rejected the transfer");
            break;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ProcessCpuSeconds() - cpuStart;
        state.SetIterationTime(seconds / blocks);
    }
    state.counters["host_cpu_us_per_block"] = cpu * 1e6 / (static_cast<double>(state.iterations()) * blocks);
}
BENCHMARK(BM_ProgramBlock_Unpaced)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

} // namespace
