/*
 * Turns a zip archive held in memory back into its entries, strictly enough to serve as a check on
 * whatever wrote it. Control runs from back to front: the end record gives the directory's place,
 * each directory entry gives a local header, and that header leads to the data. Multi-byte fields
 * go through two bounds-checked lambdas, so a cut-off archive ends in an exception.
 */
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarzel::test
{

// One entry of a zip archive as the test reads it back.
struct ZipEntry
{
    std::string Name;
    std::uint16_t Flags = 0;
    std::uint16_t Method = 0;
    std::uint16_t Time = 0;
    std::uint16_t Date = 0;
    std::string Data; // inflated
};

// Reads a whole archive through its end record and central directory, as unzip tools do, and checks
// on the way: every local header agrees with its directory entry, the data inflates to its size, and
// its CRC-32 matches. Throws std::runtime_error on the first disagreement.
inline std::vector<ZipEntry> ReadZip(const std::string& zip)
{
    // Zip numbers are little-endian: the bytes 50 4b read as 0x4b50.
    const auto u16 = [&](std::size_t at)
    {
        if (at + 2 > zip.size())
            throw std::runtime_error("zip: read beyond the end");
        return static_cast<std::uint16_t>(static_cast<unsigned char>(zip[at]) |
                                          static_cast<unsigned char>(zip[at + 1]) << 8);
    };
    const auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16); };
    // The end record is 22 bytes long without a comment, so it must start exactly there. Testing
    // the length first keeps the subtraction from wrapping.
    if (zip.size() < 22 || u32(zip.size() - 22) != 0x06054b50)
        throw std::runtime_error("zip: no end record (or a comment)");
    const std::size_t end = zip.size() - 22;
    const std::uint16_t count = u16(end + 10);
    if (u16(end + 8) != count)
        throw std::runtime_error("zip: entry counts differ");
    const std::uint32_t directorySize = u32(end + 12);
    std::size_t at = u32(end + 16);
    if (at + directorySize != end)
        throw std::runtime_error("zip: central directory does not end at the end record");

    std::vector<ZipEntry> entries;
    for (std::uint16_t i = 0; i < count; ++i)
    {
        if (u32(at) != 0x02014b50)
            throw std::runtime_error("zip: bad central header");
        ZipEntry e;
        e.Flags = u16(at + 8);
        e.Method = u16(at + 10);
        e.Time = u16(at + 12);
        e.Date = u16(at + 14);
        const std::uint32_t crc = u32(at + 16);
        const std::uint32_t packed = u32(at + 20);
        const std::uint32_t size = u32(at + 24);
        const std::uint16_t nameLength = u16(at + 28);
        const std::size_t local = u32(at + 42);
        // Reading the field at 42 has already proved that at + 46 lies inside the archive, so
        // substr cannot throw.
        e.Name = zip.substr(at + 46, nameLength);
        // Name, extra field and comment follow the 46 fixed bytes; an 8-letter name alone makes a
        // step of 54.
        at += 46u + nameLength + u16(at + 30) + u16(at + 32);

        // The local header lacks one 2-byte version field, so its offsets are 2 lower.
        if (u32(local) != 0x04034b50 || u16(local + 6) != e.Flags || u16(local + 8) != e.Method ||
            u16(local + 10) != e.Time || u16(local + 12) != e.Date || u32(local + 14) != crc ||
            u32(local + 18) != packed || u32(local + 22) != size || u16(local + 26) != nameLength ||
            zip.compare(local + 30, nameLength, e.Name) != 0)
            throw std::runtime_error("zip: local header of " + e.Name + " differs from its directory entry");
        // The local extra field has its own length, which may differ from the directory's.
        const std::size_t data = local + 30 + nameLength + u16(local + 28);
        if (data + packed > zip.size())
            throw std::runtime_error("zip: data of " + e.Name + " beyond the end");
        if (e.Method == 0)
            e.Data = zip.substr(data, packed);
        else if (e.Method == 8)
        {
            e.Data.assign(size, '\0');
            z_stream stream{};
            // Negative window bits select raw deflate, since zip data has no zlib header or
            // checksum.
            inflateInit2(&stream, -MAX_WBITS);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
            stream.avail_in = packed;
            stream.next_out = reinterpret_cast<Bytef*>(e.Data.data());
            stream.avail_out = size;
            const int result = inflate(&stream, Z_FINISH);
            // Besides reaching the stream's end, this rules out short output and leftover packed
            // bytes.
            const bool whole =
                result == Z_STREAM_END && stream.total_out == size && stream.total_in == packed;
            // Released before the throw, so a failure does not leak zlib's state.
            inflateEnd(&stream);
            if (!whole)
                throw std::runtime_error("zip: " + e.Name + " does not inflate to its size");
        }
        else
            throw std::runtime_error("zip: unknown method");
        if (crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(e.Data.data()),
                  static_cast<uInt>(e.Data.size())) != crc)
            throw std::runtime_error("zip: CRC of " + e.Name);
        entries.push_back(std::move(e));
    }
    return entries;
}

} // namespace quarzel::test
