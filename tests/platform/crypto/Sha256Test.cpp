/*
 * Checks SHA-256 hashing by both of its routes: the static one-shot call on text or bytes, and an
 * object that is fed pieces and then finished. A shared table of messages and known digests drives
 * the one-shot and the uneven-piece tests, so both routes must reach the same answers. The other
 * tests cover what the table cannot show: feeding single bytes, zero bytes in the input, reuse
 * after finishing, and the two hashers left by a move.
 */
#include "platform/crypto/Sha256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using platform::Sha256;

namespace {

struct Vector {
    const char* name;
    std::string message;
    const char* digest;
};

// The SHA-256 examples published with FIPS 180-2 and in NIST's test vectors.
const std::vector<Vector>& nistVectors()
{
    // Built on the first call and then shared, so the million-character message is not made anew
    // for each test.
    static const std::vector<Vector> vectors {
        {"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"Message448Bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"Message896Bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"MillionA", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    return vectors;
}

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

TEST(Sha256Test, OneShotMatchesNistVectors)
{
    for (const auto& vector : nistVectors()) {
        EXPECT_EQ(Sha256::hex(vector.message).value(), vector.digest) << vector.name;
        auto bytes = bytesOf(vector.message);
        EXPECT_EQ(Sha256::hex(std::span<const std::uint8_t>(bytes)).value(), vector.digest) << vector.name;
    }
}

TEST(Sha256Test, StreamingInUnevenPiecesMatchesNistVectors)
{
    // Piece sizes that straddle the 64-byte block boundary in every way.
    std::mt19937 random(1234);
    // One generator with a fixed seed runs on across the vectors, so a failure comes back with the
    // same pieces on the same standard library.
    for (const auto& vector : nistVectors()) {
        Sha256 hasher;
        std::string_view rest = vector.message;
        // The empty message never enters the loop: its digest comes from finish() on a hasher that
        // was never updated.
        while (!rest.empty()) {
            // A draw of 0 makes an empty update(), which must leave the hash alone. With 30 bytes
            // left and a draw of 120, the piece is 30.
            size_t piece = std::min<size_t>(rest.size(), std::uniform_int_distribution<size_t>(0, 200)(random));
            hasher.update(rest.substr(0, piece));
            rest.remove_prefix(piece);
        }
        EXPECT_EQ(hasher.finish().value(), vector.digest) << vector.name;
    }
}

TEST(Sha256Test, MillionAFedOneByteAtATime)
{
    Sha256 hasher;
    const std::uint8_t a = 'a';
    // 1000000 is 64 × 15625, so the data ends exactly on a block boundary and the padding fills a
    // block of its own.
    for (int i = 0; i < 1000000; ++i)
        hasher.update(std::span<const std::uint8_t>(&a, 1));
    EXPECT_EQ(hasher.finish().value(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256Test, BinaryBytesIncludingNulAreAllHashed)
{
    std::vector<std::uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    // SHA-256 of the bytes 0x00 to 0xff, as `openssl dgst -sha256` gives it.
    EXPECT_EQ(Sha256::hex(std::span<const std::uint8_t>(bytes)).value(),
              "40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880");
    // A NUL early on must not end the input.
    auto truncated = bytes;
    // Byte 200 lies far behind the NUL at index 0, so the digests differ only if hashing went on
    // past it.
    truncated[200] ^= 1;
    EXPECT_NE(Sha256::hex(std::span<const std::uint8_t>(truncated)).value(), Sha256::hex(std::span<const std::uint8_t>(bytes)).value());
}

TEST(Sha256Test, FinishStartsANewStream)
{
    Sha256 hasher;
    hasher.update(std::string_view("abc"));
    EXPECT_EQ(hasher.finish().value(), Sha256::hex(std::string_view("abc")).value());
    // Nothing was fed in since the first finish(), so this is the digest of the empty message and
    // not the last result again.
    EXPECT_EQ(hasher.finish().value(), Sha256::hex(std::string_view("")).value());
    hasher.update(std::string_view("ab"));
    hasher.update(std::string_view(""));
    hasher.update(std::string_view("c"));
    EXPECT_EQ(hasher.finish().value(), Sha256::hex(std::string_view("abc")).value());
}

TEST(Sha256Test, MovedHasherKeepsItsStreamAndTheSourceFailsClosed)
{
    Sha256 source;
    source.update(std::string_view("ab"));
    // The move carries over the "ab" already absorbed, so adding "c" completes "abc".
    Sha256 moved(std::move(source));
    moved.update(std::string_view("c"));
    EXPECT_EQ(moved.finish().value(), Sha256::hex(std::string_view("abc")).value());
    source.update(std::string_view("abc")); // NOLINT(bugprone-use-after-move): the point of the test.
    // update() on the moved-from hasher is accepted, and the failure shows here: no digest rather
    // than a wrong one.
    EXPECT_FALSE(source.finish());
}

}
