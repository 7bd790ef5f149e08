/*
 * Loads, creates and uses Ed25519 keys through OpenSSL. The factories check the key type and
 * record whether the private half is present; signing and private export assert that record, while
 * verifying and public export work with either kind. Signatures pass through the base64 helpers on
 * the way out and in.
 */
#include "Ed25519Key.h"

#include "Encoding.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cassert>
#include <cstdio>

namespace sim {

namespace {

struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// The pointer from BIO_get_mem_data belongs to the BIO, so the text is copied before the caller's
// BIO is freed.
std::string bioText(BIO* bio)
{
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

}

// A shared_ptr built with a deleter calls it even for a null pointer, as after a failed load.
// EVP_PKEY_free accepts null, so that case is harmless.
void Ed25519Key::Free::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

// The flag is taken on trust, so only the factories, which know what they loaded, construct a key.
Ed25519Key::Ed25519Key(std::shared_ptr<EVP_PKEY> key, bool isPrivate)
    : key_(std::move(key))
    , private_(isPrivate)
{
}

std::optional<Ed25519Key> Ed25519Key::loadPrivate(const std::string& path, std::string& error)
{
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "r"));
    if (!file) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    std::shared_ptr<EVP_PKEY> key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr), Free {});
    // The PEM reader accepts other key types such as RSA or EC, so the type is tested separately.
    // An unreadable file and a wrong type give the same error.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        error = path + " is not an Ed25519 private key";
        return std::nullopt;
    }
    return Ed25519Key(std::move(key), true);
}

std::optional<Ed25519Key> Ed25519Key::loadPublic(const std::string& path, std::string& error)
{
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "r"));
    if (!file) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    // Expects a public key block; a file that holds only a private key gives null here and is
    // refused.
    std::shared_ptr<EVP_PKEY> key(PEM_read_PUBKEY(file.get(), nullptr, nullptr, nullptr), Free {});
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
        error = path + " is not an Ed25519 public key";
        return std::nullopt;
    }
    return Ed25519Key(std::move(key), false);
}

// Unlike the loaders it has no error result: a failure to generate is treated as a programming
// error.
Ed25519Key Ed25519Key::generate()
{
    std::shared_ptr<EVP_PKEY> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), Free {});
    assert(key);
    return Ed25519Key(std::move(key), true);
}

std::string Ed25519Key::sign(std::string_view message) const
{
    assert(private_);
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    std::string signature(64, '\0');
    // On input this is the room in the buffer, on output the number of bytes written.
    std::size_t length = signature.size();
    // Ed25519 hashes internally, so the digest argument stays null.
    bool ok = context && EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) == 1
        && EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
               reinterpret_cast<const unsigned char*>(message.data()), message.size())
            == 1;
    assert(ok && length == 64);
    (void)ok;
    return base64Encode(signature);
}

// Malformed base64, a wrong length, a mismatch and an OpenSSL failure all give false, so callers
// cannot tell them apart.
bool Ed25519Key::verify(std::string_view message, std::string_view signatureBase64) const
{
    auto signature = base64Decode(signatureBase64);
    // A signature of 64 bytes is 88 characters of base64; anything that decodes to another length
    // is turned away before OpenSSL sees it.
    if (!signature || signature->size() != 64)
        return false;
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key_.get()) == 1
        && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
               reinterpret_cast<const unsigned char*>(message.data()), message.size())
        == 1;
}

// Also works on a private key, since that contains the public half.
std::string Ed25519Key::publicPem() const
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PUBKEY(bio.get(), key_.get());
    return bioText(bio.get());
}

std::string Ed25519Key::privatePem() const
{
    assert(private_);
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // The null cipher means the key text is written unencrypted.
    PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return bioText(bio.get());
}

}
