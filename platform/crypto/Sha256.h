#pragma once

#include "platform/base/Result.h"

#include <cstdint>
#include <memory>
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
// libcrypto is opened by the first hash (CryptoLibrary.cpp, the OpenSSL
// functions the hashes call). When it cannot be opened, or OpenSSL itself
// fails (out of memory, a provider refusing the algorithm), a hash is a
// Failure whose text is the library's name, for the caller to word.
class Sha256 {
public:
    static constexpr const char* libraryName = "libcrypto.so.3";

    static Result<std::string> hex(std::span<const std::uint8_t> bytes);
    static Result<std::string> hex(std::string_view bytes);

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
    Result<std::string> finish();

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
