/*
 * Converts bytes to and from text and draws random values. The hexadecimal and base64 functions
 * are pure; hashes and random bytes come from OpenSSL and are turned into text by the same
 * hexadecimal helper. Failures of OpenSSL are asserted, whereas malformed base64 input is an
 * ordinary result.
 */
#include "Encoding.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cassert>
#include <cstdint>

namespace sim {

namespace {

// A character's position is its six-bit value, so encoding indexes this text and decoding searches
// it.
constexpr std::string_view base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for characters outside the alphabet, '=' included; the decoder deals with padding
// before it asks.
int base64Value(char c)
{
    auto position = base64Alphabet.find(c);
    return position == std::string_view::npos ? -1 : static_cast<int>(position);
}

}

std::string sha256Hex(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    bool ok = EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1;
    assert(ok && length == 32);
    (void)ok;
    // The buffer has room for the longest digest OpenSSL knows, so only the first 32 bytes are
    // passed on.
    return hexText(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

std::string hexText(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    // Reading each byte as unsigned matters: a negative char would give a negative index after the
    // shift. Byte 0xAF becomes "af".
    for (unsigned char byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

std::string base64Encode(std::string_view bytes)
{
    std::string text;
    // Rounds up to whole groups of three bytes: 4 bytes need 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t group = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            text.push_back(base64Alphabet[(group >> shift) & 0x3f]);
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes are left and the missing ones count as zero bits. "hi" is 0x68 0x69,
        // giving the values 26, 6 and 36, so the text is "aGk=".
        std::uint32_t group = std::uint8_t(bytes[i]) << 16;
        if (rest == 2)
            group |= std::uint8_t(bytes[i + 1]) << 8;
        text.push_back(base64Alphabet[(group >> 18) & 0x3f]);
        text.push_back(base64Alphabet[(group >> 12) & 0x3f]);
        text.push_back(rest == 2 ? base64Alphabet[(group >> 6) & 0x3f] : '=');
        text.push_back('=');
    }
    return text;
}

// Empty text is valid and gives empty bytes.
std::optional<std::string> base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int padding = 0;
        std::uint32_t group = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding is accepted only as the third or fourth character of the last group.
            if (c == '=' && last && k >= 2) {
                ++padding;
                // The shift keeps the real digits in their places, so the byte positions below
                // hold with or without padding.
                group <<= 6;
                continue;
            }
            int value = base64Value(c);
            // A digit after padding, or padding anywhere but the end, is malformed.
            if (value < 0 || padding > 0)
                return std::nullopt;
            group = (group << 6) | std::uint32_t(value);
        }
        // Each padding character removes one byte: "aGk=" has one and yields two bytes.
        bytes.push_back(char((group >> 16) & 0xff));
        if (padding < 2)
            bytes.push_back(char((group >> 8) & 0xff));
        if (padding < 1)
            bytes.push_back(char(group & 0xff));
    }
    return bytes;
}

// The text has two characters per byte, so 16 bytes give 32 characters.
std::string randomHex(std::size_t byteCount)
{
    std::string bytes(byteCount, '\0');
    bool ok = RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(byteCount)) == 1;
    assert(ok);
    (void)ok;
    return hexText(bytes);
}

std::string randomDigits(int digits)
{
    std::string text;
    // A rejected byte adds nothing, so the loop may draw more bytes than digits. A byte of 137
    // gives '7'.
    while (static_cast<int>(text.size()) < digits) {
        unsigned char byte = 0;
        bool ok = RAND_bytes(&byte, 1) == 1;
        assert(ok);
        (void)ok;
        // Rejecting 250..255 keeps every digit equally likely.
        if (byte < 250)
            text.push_back(char('0' + byte % 10));
    }
    return text;
}

}
