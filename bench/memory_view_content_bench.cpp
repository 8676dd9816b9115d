// The memory view content: the snapshot a fill takes, and the cells of one screen of rows.
#include "protocol/protocol_constants.h"
#include "tools/memory_view_content.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace quarzel;

MemoryBuffer FullImage()
{
    MemoryBuffer buffer(MaxMemorySize, true);
    for (int address = 0; address < MaxMemorySize; ++address)
        buffer.SetByte(address, static_cast<std::uint8_t>(address * 7));
    buffer.Loaded = true;
    return buffer;
}

void BM_MemoryViewFillFullImage(benchmark::State& state)
{
    const MemoryBuffer buffer = FullImage();
    MemoryViewContent content;
    for (auto _ : state)
    {
        content.Fill(buffer);
        benchmark::DoNotOptimize(content.RowCount());
    }
}
BENCHMARK(BM_MemoryViewFillFullImage);

// The grid shows about eight rows; a paint asks for each of their five cells.
void BM_MemoryViewCellsOfOneScreen(benchmark::State& state)
{
    MemoryViewContent content;
    content.Fill(FullImage());
    int first = 0;
    for (auto _ : state)
    {
        for (int row = first; row < first + 8; ++row)
            for (int column = 0; column < MemoryViewContent::Columns; ++column)
                benchmark::DoNotOptimize(content.CellText(row, column));
        first = (first + 8) % (content.RowCount() - 8);
    }
}
BENCHMARK(BM_MemoryViewCellsOfOneScreen);

} // namespace
