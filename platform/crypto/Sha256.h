#pragma once

// Sha256's code, by file:
//   Sha256.cpp         the hashes
//   CryptoLibrary.cpp  unavailable(), and the OpenSSL functions the hashes call, forwarded to libcrypto

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace platform {

// SHA-256 through OpenSSL, written out as 64 lower-case hexadecimal
// characters: the form in which firmware manifests and the pinned robot
// certificate give their hashes, so results compare as plain texts.
//
// The one-shot hex() functions are pure and safe from any thread. An Sha256
// object hashes one stream fed in pieces; it belongs to one thread at a time.
//
// Should OpenSSL itself fail (out of memory, a provider refusing the
// algorithm), the result is the empty text, which never equals a real hash,
// so a comparison against an expected hash fails closed.
class Sha256 {
public:
    static std::string hex(std::span<const std::uint8_t> bytes);
    static std::string hex(std::string_view bytes);

    // The library that could not be opened ("libcrypto.so.3"), so no hash
    // can be made in this process; none when OpenSSL is there. Opens it if no
    // hash has yet. Any thread.
    static std::optional<std::string> unavailable();

    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Adds the next piece of the stream. May be called any number of times
    // before finish(), also with empty pieces.
    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);

    // The hash of everything added since construction or the last finish();
    // the object then starts over on a new, empty stream.
    std::string finish();

private:
    struct FreeContext {
        void operator()(evp_md_ctx_st*) const;
    };

    void start();

    std::unique_ptr<evp_md_ctx_st, FreeContext> context_;
    // Set once OpenSSL has failed for the current stream.
    bool failed_ = false;
};

}
