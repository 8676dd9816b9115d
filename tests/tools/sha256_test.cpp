#include "tools/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace quarzel
{
namespace
{

struct Vector
{
    std::string Input;
    const char* Digest;
};

// The published SHA-256 test vectors, with lengths around the padding's edges of one block.
const Vector Vectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrs"
     "tnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
};

TEST(Sha256, PublishedVectors)
{
    for (const Vector& v : Vectors)
        EXPECT_EQ(Sha256::HexOf(v.Input), v.Digest) << v.Input.size() << " bytes";
}

// Pieces of any size give the digest of the whole, also when a piece ends inside a block or on its
// edge.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole)
{
    const std::string whole = Vectors[3].Input + Vectors[3].Input + "x";
    const std::string expected = Sha256::HexOf(whole);
    for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 127u})
    {
        Sha256 hash;
        for (std::size_t at = 0; at < whole.size(); at += piece)
            hash.Add(std::string_view(whole).substr(at, piece));
        EXPECT_EQ(Sha256::Hex(hash.Finish()), expected) << "pieces of " << piece;
    }
}

} // namespace
} // namespace quarzel
