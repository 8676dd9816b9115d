#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarzel
{

// SHA-256 of a byte stream, fed in pieces of any size.
class Sha256
{
  public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    void Add(std::string_view bytes);
    // The digest of everything added; the object is spent afterwards.
    Digest Finish();

    // The digest as 64 lower-case hexadecimal digits.
    static std::string Hex(const Digest& digest);
    // Hex(digest of bytes) in one call.
    static std::string HexOf(std::string_view bytes);

  private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_buffer{};
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0;
};

} // namespace quarzel
