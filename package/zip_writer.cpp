/*
 * Builds a zip archive front to back, without seeking. Add compresses an entry in memory, so its
 * checksum and sizes are known before its header is written, and remembers them in m_central.
 * Finish repeats those records as the central directory, appends the end record and commits the
 * temporary file. Offsets come from the number of bytes written so far, so everything must pass
 * through m_file in order, and Add must not follow Finish.
 */
#include "package/zip_writer.h"

#include "i18n/exception.h"
#include "i18n/format.h"
#include "i18n/messages.h"
#include "tools/text_conversions.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace quarzel
{
namespace
{

constexpr std::uint16_t VersionNeeded = 20; // deflate
constexpr std::uint16_t FlagUtf8Name = 1u << 11;
constexpr std::uint16_t MethodStored = 0;
constexpr std::uint16_t MethodDeflated = 8;
constexpr std::uint32_t AttributeArchive = 0x20; // MS-DOS attribute of an ordinary file

// Zip numbers are little-endian; shifting gives that order on every host: 0x1234 is written as 34
// 12.
void Put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Raw deflate (no zlib header), as zip entries hold it.
std::string Deflate(std::string_view bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Exception("zlib: deflateInit2");
    // deflateBound is the worst case for this stream, so a single deflate call with Z_FINISH has
    // room to complete.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Cut to the bytes produced. The stream is released before the result is tested, so a throw
    // does not leak it.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw Exception("zlib: deflate");
    return out;
}

bool IsAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

ZipWriter::ZipWriter(const std::string& zipName) : m_zipName(zipName), m_file(zipName) {}

void ZipWriter::TooLarge() const
{
    throw Exception(Format(msg::rserrziptoolarge, {NativeSeparators(m_zipName)}));
}

void ZipWriter::Add(const std::string& name, std::string_view bytes, DosDateTime time)
{
    constexpr std::uint64_t Limit = std::numeric_limits<std::uint32_t>::max();
    // Tested before the casts below, which would otherwise silently cut sizes to 32 bits and the
    // name length to 16.
    if (bytes.size() >= Limit || m_file.Size() >= Limit || name.size() > 0xFFFF || m_central.size() >= 0xFFFF)
        TooLarge();
    CentralEntry entry;
    entry.Name = name;
    entry.Flags = IsAscii(name) ? 0 : FlagUtf8Name;
    entry.Time = time;
    // The checksum covers the uncompressed bytes, whichever method is chosen; the inner call
    // yields zlib's start value.
    entry.Crc = static_cast<std::uint32_t>(crc32(
        crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    entry.Size = static_cast<std::uint32_t>(bytes.size());
    // Taken before the header is written, because the central directory must point to the header,
    // not the data.
    entry.Offset = static_cast<std::uint32_t>(m_file.Size());

    std::string deflated = Deflate(bytes);
    // A tie is stored as well. An empty file is stored too, since even an empty deflate stream
    // takes some bytes.
    const bool store = deflated.size() >= bytes.size();
    entry.Method = store ? MethodStored : MethodDeflated;
    const std::string_view data = store ? bytes : std::string_view(deflated);
    entry.CompressedSize = static_cast<std::uint32_t>(data.size());
    // 30 is the fixed part of the local header: a 10-byte name with 100 bytes of data adds 140.
    // Testing here refuses the entry before any of it is written.
    if (m_file.Size() + 30 + name.size() + data.size() >= Limit)
        TooLarge();

    std::string header;
    Put32(header, 0x04034b50);
    Put16(header, VersionNeeded);
    Put16(header, entry.Flags);
    Put16(header, entry.Method);
    Put16(header, entry.Time.Time);
    Put16(header, entry.Time.Date);
    Put32(header, entry.Crc);
    Put32(header, entry.CompressedSize);
    Put32(header, entry.Size);
    Put16(header, static_cast<std::uint32_t>(name.size()));
    Put16(header, 0); // no extra field
    header += name;
    m_file.Write(header);
    m_file.Write(data);
    // Recorded only after both writes succeeded, so the directory lists no entry that is not in
    // the file.
    m_central.push_back(std::move(entry));
}

void ZipWriter::Finish(bool replace)
{
    // The directory begins where the last entry ended; the end record needs this position, so it
    // is taken before the directory is written.
    const std::uint64_t start = m_file.Size();
    std::string directory;
    for (const CentralEntry& e : m_central)
    {
        Put32(directory, 0x02014b50);
        Put16(directory, VersionNeeded); // made by MS-DOS (attributes below), version 2.0
        Put16(directory, VersionNeeded);
        // From here to the sizes the values repeat the local header, so readers find the same in
        // both places.
        Put16(directory, e.Flags);
        Put16(directory, e.Method);
        Put16(directory, e.Time.Time);
        Put16(directory, e.Time.Date);
        Put32(directory, e.Crc);
        Put32(directory, e.CompressedSize);
        Put32(directory, e.Size);
        Put16(directory, static_cast<std::uint32_t>(e.Name.size()));
        Put16(directory, 0); // extra field
        Put16(directory, 0); // comment
        Put16(directory, 0); // disk
        Put16(directory, 0); // internal attributes
        Put32(directory, AttributeArchive);
        Put32(directory, e.Offset);
        directory += e.Name;
    }
    // Measured before the end record joins the same string, as that record is not part of the
    // directory's size.
    const auto directorySize = static_cast<std::uint32_t>(directory.size());
    // 22 is the end record without a comment. Two entries with 10-byte names make a directory of 2
    // * (46 + 10) = 112 bytes, so 134 are added to start.
    if (start + directory.size() + 22 >= std::numeric_limits<std::uint32_t>::max())
        TooLarge();
    Put32(directory, 0x06054b50);
    Put16(directory, 0); // this disk
    Put16(directory, 0); // disk of the central directory
    // Entries on this disk and in total: equal, because the archive is a single part.
    Put16(directory, static_cast<std::uint32_t>(m_central.size()));
    Put16(directory, static_cast<std::uint32_t>(m_central.size()));
    Put32(directory, directorySize);
    Put32(directory, static_cast<std::uint32_t>(start));
    Put16(directory, 0); // comment
    m_file.Write(directory);
    m_file.Commit(replace);
}

} // namespace quarzel
