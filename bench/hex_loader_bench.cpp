// Loading a full 256 KiB image from Intel-Hex text: 16-byte data records and an extended segment
// address record every 64 KiB, about 720 KB of text, as avr-objcopy and srec_cat write it.
#include "protocol/protocol_constants.h"
#include "tools/hex_loader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace
{

using namespace quarzel;

// Builds one record from a colon and two uppercase hex digits per byte. The put lambda also adds
// each byte to sum, so the checksum has to be written last. Only the low 16 bits of address reach
// the text, and data must hold at least count bytes.
std::string Record(int type, int address, const std::uint8_t* data, int count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string line = ":";
    unsigned sum = 0;
    auto put = [&](unsigned byte)
    {
        line += digits[(byte >> 4) & 0xF];
        line += digits[byte & 0xF];
        sum += byte;
    };
    put(static_cast<unsigned>(count));
    put(static_cast<unsigned>(address) >> 8);
    put(static_cast<unsigned>(address) & 0xFF);
    put(static_cast<unsigned>(type));
    for (int i = 0; i < count; ++i)
        put(data[i]);
    // The two's complement of the low byte of the sum makes all bytes of a record add up to 0
    // modulo 256. For the type 2 record with data 10 00 the sum is 02+02+10 = 14 hex, giving EC.
    // The outer mask turns 0x100 into 00 when the low byte is already zero.
    put((0x100u - (sum & 0xFF)) & 0xFF);
    return line + "\n";
}

const std::string& FullImageText()
{
    // Built on the first call and kept, so both benchmarks load identical text and generating it
    // stays outside their timed loops.
    static const std::string text = []
    {
        // The fixed seed gives the same bytes, and so the same text, on each run.
        std::mt19937 random(42);
        std::string t;
        std::uint8_t bytes[16];
        for (int address = 0; address < MaxMemorySize; address += 16)
        {
            if (address % 0x10000 == 0)
            {
                // A segment counts units of 16 bytes, so its high byte is address >> 12: 0x20000
                // gives 0x20, segment 0x2000, and 0x2000 * 16 is 0x20000 again.
                const std::uint8_t segment[2] = {static_cast<std::uint8_t>(address >> 12), 0};
                t += Record(2, 0, segment, 2);
            }
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(random());
            // The offset restarts at 0 in each 64 KiB segment: 0x1FFF0 is written as FFF0.
            t += Record(0, address & 0xFFFF, bytes, 16);
        }
        return t + ":00000001FF\n";
    }();
    return text;
}

void BM_LoadHexText(benchmark::State& state)
{
    const std::string& text = FullImageText();
    MemoryBuffer memory(MaxMemorySize, true);
    for (auto _ : state)
    {
        LoadHexText(text, memory, true);
        benchmark::DoNotOptimize(memory.Data.data());
    }
    // Tested once after the loop, so a load that stops short is reported without adding to the
    // timing.
    if (memory.UsedSize() != MaxMemorySize)
        state.SkipWithError("image incomplete");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["text_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LoadHexText)->Unit(benchmark::kMillisecond);

// The same through the file: existence test, one read, parse.
void BM_LoadHexFile(benchmark::State& state)
{
    const std::string& text = FullImageText();
    const auto file = std::filesystem::temp_directory_path() / "quarzel-bench-image.hex";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the first load reads it.
    std::ofstream(file, std::ios::binary) << text;
    MemoryBuffer memory(MaxMemorySize, true);
    for (auto _ : state)
    {
        LoadHexFile(file.string(), memory, true);
        benchmark::DoNotOptimize(memory.Data.data());
    }
    std::filesystem::remove(file);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_LoadHexFile)->Unit(benchmark::kMillisecond);

} // namespace
