#pragma once

#include <optional>
#include <string>
#include <string_view>

// Small byte helpers shared by the two simulators.
namespace sim {

// SHA-256 of the bytes as 64 lower-case hexadecimal characters.
std::string sha256Hex(std::string_view bytes);

// Lower-case hexadecimal text of the bytes.
std::string hexText(std::string_view bytes);

// Standard base64 alphabet with padding.
std::string base64Encode(std::string_view bytes);

// Strict decoding: the standard alphabet, padded to a multiple of four
// characters, no white space. Anything else gives nullopt.
std::optional<std::string> base64Decode(std::string_view text);

// Random bytes from the OpenSSL generator, as lower-case hexadecimal text.
std::string randomHex(std::size_t byteCount);

// A random decimal number of exactly `digits` digits, leading zeros kept.
std::string randomDigits(int digits);

}
