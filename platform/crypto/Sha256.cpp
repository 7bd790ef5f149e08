#include "Sha256.h"

#include <openssl/evp.h>

#include <array>
#include <utility>

namespace platform {

namespace {

std::string toHex(const unsigned char* digest, unsigned int length)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(length * 2, '\0');
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: with i = 1, byte 0xa7 puts 'a' at index 2 and '7' at index 3.
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 0x0f];
    }
    return text;
}

}

void Sha256::FreeContext::operator()(evp_md_ctx_st* context) const
{
    EVP_MD_CTX_free(context);
}

Result<std::string> Sha256::hex(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        return Failure { libraryName };
    return toHex(digest.data(), length);
}

Result<std::string> Sha256::hex(std::span<const std::uint8_t> bytes)
{
    return hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Sha256::Sha256()
    : context_(EVP_MD_CTX_new())
{
    start();
}

Sha256::~Sha256() = default;
// A moved-from hasher has no context; marking it failed makes any further
// use fail instead of touching a null context.
Sha256::Sha256(Sha256&& other) noexcept
    : context_(std::move(other.context_))
    , failed_(std::exchange(other.failed_, true))
{
}

Sha256& Sha256::operator=(Sha256&& other) noexcept
{
    context_ = std::move(other.context_);
    failed_ = std::exchange(other.failed_, true);
    return *this;
}

void Sha256::start()
{
    // Reuses the one context for every stream. Without a context the object stays failed, however
    // often finish() calls this.
    failed_ = !context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1;
}

void Sha256::update(std::string_view bytes)
{
    if (failed_ || bytes.empty())
        return;
    failed_ = EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1;
}

void Sha256::update(std::span<const std::uint8_t> bytes)
{
    update(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Result<std::string> Sha256::finish()
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    bool ok = !failed_ && EVP_DigestFinal_ex(context_.get(), digest.data(), &length) == 1;
    start();
    if (!ok)
        return Failure { libraryName };
    return toHex(digest.data(), length);
}

}
