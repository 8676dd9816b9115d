/*
 * Turns a firmware file into flash segments sorted by address. The reader looks at the first four
 * bytes to choose the ELF or the Intel-Hex parser; both pass their data through one helper that
 * checks the address range and joins adjacent runs, then sort the result. The parsers share no
 * state, and whatever they reject leaves as an exception carrying the file's path. The two address
 * helpers work on finished segment lists, and the lowest-address one depends on the sorting.
 */
#include "chipsim/firmware_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quarzel::chipsim
{
namespace
{

// avr-gcc places flash at 0, RAM at 0x800000 and EEPROM, fuses, lock bits and signature above.
constexpr std::uint32_t DataSpaceBase = 0x800000;
constexpr std::uint16_t MachineAvr = 83;

[[noreturn]] void Fail(const std::string& path, const std::string& what)
{
    throw std::runtime_error(path + ": " + what);
}

// Assembles a little-endian value from its highest byte down: 34 12 00 00 gives 0x1234. There is
// no bounds check here, so callers must have checked that four bytes exist at this position.
std::uint32_t Read32(const std::string& data, std::size_t at)
{
    std::uint32_t value = 0;
    // The cast to an unsigned byte matters where char is signed: 0x80 would otherwise widen to a
    // negative number and set all the higher bits.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(data[at + i]);
    return value;
}

std::uint16_t Read16(const std::string& data, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(data[at]) |
                                      (static_cast<std::uint8_t>(data[at + 1]) << 8));
}

// Flash contents lie below the data space; anything reaching beyond it (or past 32 bits) is no flash
// of any chip, and its end would wrap round in every later size check.
void Add(const std::string& path, std::vector<FlashSegment>& segments, std::uint64_t address,
         const std::uint8_t* bytes, std::size_t n)
{
    // The sum is 64 bits wide, so it cannot wrap before the comparison. Sixteen bytes at 0x7FFFF0
    // end exactly at the limit and pass; seventeen are refused.
    if (address + n > DataSpaceBase)
        Fail(path, "flash contents beyond the flash address space");
    // Only the segment added last is considered for joining. Hex records of 16 bytes at 0x0000 and
    // 0x0010 become one 32-byte segment, while the same records in reverse order stay two.
    if (!segments.empty() && segments.back().Address + segments.back().Bytes.size() == address)
    {
        segments.back().Bytes.insert(segments.back().Bytes.end(), bytes, bytes + n);
        return;
    }
    segments.push_back({static_cast<std::uint32_t>(address), std::vector<std::uint8_t>(bytes, bytes + n)});
}

std::vector<FlashSegment> ReadElf(const std::string& path, const std::string& data)
{
    // ELF32, little endian, AVR.
    if (data.size() < 52 || data[4] != 1 || data[5] != 1 || Read16(data, 18) != MachineAvr)
        Fail(path, "not a 32-bit little-endian AVR ELF file");
    // The 52-byte minimum checked above covers the whole ELF32 header, so these three reads stay
    // inside the data.
    const std::uint32_t phoff = Read32(data, 28);
    const std::uint16_t phentsize = Read16(data, 42);
    const std::uint16_t phnum = Read16(data, 44);
    std::vector<FlashSegment> segments;
    for (std::uint16_t i = 0; i < phnum; ++i)
    {
        // Entries are stepped by the size the file states, which may exceed the 32 bytes used
        // here; a smaller one is refused before any field is read.
        const std::size_t at = phoff + std::size_t{i} * phentsize;
        if (phentsize < 32 || at + 32 > data.size())
            Fail(path, "program header out of the file");
        const std::uint32_t type = Read32(data, at);
        const std::uint32_t offset = Read32(data, at + 4);
        const std::uint32_t physical = Read32(data, at + 12);
        // This is the size in the file, not in memory, so a segment that only reserves zeroed RAM
        // has 0 here and is skipped.
        const std::uint32_t fileSize = Read32(data, at + 16);
        // PT_LOAD only; .data's initial values load at a flash address too (its physical address).
        if (type != 1 || fileSize == 0 || physical >= DataSpaceBase)
            continue;
        if (std::size_t{offset} + fileSize > data.size())
            Fail(path, "segment out of the file");
        Add(path, segments, physical, reinterpret_cast<const std::uint8_t*>(data.data()) + offset, fileSize);
    }
    // Program headers need not come in order of physical address, but LowestAddress takes the
    // first segment.
    std::sort(segments.begin(), segments.end(),
              [](const FlashSegment& a, const FlashSegment& b) { return a.Address < b.Address; });
    return segments;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Lies outside 0 to 15, so the caller can tell a bad character from the digit 0.
    return -1;
}

std::vector<FlashSegment> ReadHex(const std::string& path, const std::string& text)
{
    std::vector<FlashSegment> segments;
    std::uint32_t base = 0;
    std::size_t lineNo = 0;
    std::size_t start = 0;
    bool ended = false;
    while (start < text.size() && !ended)
    {
        std::size_t end = text.find('\n', start);
        // A last line without a newline is still parsed; start then moves past the end of the text
        // and the loop stops.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Blank lines are counted too, so the number in an error message matches the line in the
        // file.
        ++lineNo;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty())
            continue;
        const std::string where = "line " + std::to_string(lineNo);
        // The shortest record is a colon and ten digits, five bytes in all. The total length must
        // be odd, or the pairwise loop below would lack a second digit at the end.
        if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0)
            Fail(path, where + ": not an Intel-Hex record");
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 1; i < line.size(); i += 2)
        {
            const int high = HexDigit(line[i]);
            const int low = HexDigit(line[i + 1]);
            if (high < 0 || low < 0)
                Fail(path, where + ": not a hex digit");
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        unsigned sum = 0;
        for (std::uint8_t b : bytes)
            sum += b;
        // The sum includes the checksum byte, which brings the low byte to zero: 00 00 00 01 FF
        // adds up to 0x100.
        if ((sum & 0xFF) != 0)
            Fail(path, where + ": checksum wrong");
        const std::size_t count = bytes[0];
        // The five extra bytes are the count, two address bytes, the type and the checksum. Past
        // this check, count bytes can be read from payload.
        if (bytes.size() != count + 5)
            Fail(path, where + ": length does not match the record");
        const std::uint32_t offset = (std::uint32_t{bytes[1]} << 8) | bytes[2];
        const std::uint8_t* payload = bytes.data() + 4;
        switch (bytes[3])
        {
        case 0:
            Add(path, segments, std::uint64_t{base} + offset, payload, count);
            break;
        case 1:
            ended = true;
            break;
        case 2:
        case 4:
            if (count != 2)
                Fail(path, where + ": address record needs two bytes");
            // A segment record counts in units of 16 bytes, a linear one supplies the upper 16
            // address bits: 0x1000 in type 2 and 0x0001 in type 4 both give 0x10000. The base
            // holds until the next such record.
            base = ((std::uint32_t{payload[0]} << 8) | payload[1]) << (bytes[3] == 2 ? 4 : 16);
            break;
        // Start address records hold no flash contents, so they are accepted and dropped.
        case 3:
        case 5:
            break;
        default:
            Fail(path, where + ": unknown record type");
        }
    }
    // Without this a file cut off between two records would pass as a complete, shorter image.
    if (!ended)
        Fail(path, "no end-of-file record");
    std::sort(segments.begin(), segments.end(),
              [](const FlashSegment& a, const FlashSegment& b) { return a.Address < b.Address; });
    // After sorting, comparing neighbours is enough. A segment may start exactly where the one
    // before it ends, as happens when records arrive out of order.
    for (std::size_t i = 1; i < segments.size(); ++i)
        if (segments[i - 1].Address + segments[i - 1].Bytes.size() > segments[i].Address)
            Fail(path, "records overlap");
    return segments;
}

} // namespace

std::vector<FlashSegment> ReadFirmwareFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail(path, "cannot be read");
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The literal is split because a hex escape takes in every hex digit that follows, and E is
    // one. A file shorter than four bytes compares unequal and goes to the Intel-Hex parser.
    std::vector<FlashSegment> segments = data.compare(0, 4,
                                                      "\x7F"
                                                      "ELF") == 0
                                             ? ReadElf(path, data)
                                             : ReadHex(path, data);
    if (segments.empty())
        Fail(path, "holds no flash contents");
    return segments;
}

// Reads only the first element, so the segments must be sorted by address, as ReadFirmwareFile
// returns them.
std::uint32_t LowestAddress(const std::vector<FlashSegment>& segments)
{
    return segments.empty() ? 0 : segments.front().Address;
}

// Looks at every segment, so it needs no sorted input. A single segment of 4 bytes at 0x100 gives
// 0x104.
std::uint32_t EndAddress(const std::vector<FlashSegment>& segments)
{
    std::uint32_t end = 0;
    for (const FlashSegment& s : segments)
        end = std::max<std::uint32_t>(end, s.Address + static_cast<std::uint32_t>(s.Bytes.size()));
    return end;
}

} // namespace quarzel::chipsim
