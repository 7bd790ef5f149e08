#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace sim {

// An Ed25519 key that signs or verifies firmware images. Signatures are
// pure Ed25519 over the raw image bytes, carried as standard padded base64.
class Ed25519Key {
public:
    // Reads a PEM private key (PKCS#8) or public key (SubjectPublicKeyInfo).
    // Sets `error` and returns nullopt when the file is missing or holds
    // another kind of key.
    static std::optional<Ed25519Key> loadPrivate(const std::string& path, std::string& error);
    static std::optional<Ed25519Key> loadPublic(const std::string& path, std::string& error);

    // A fresh private key, for tests that need a second signer.
    static Ed25519Key generate();

    bool hasPrivate() const { return private_; }

    // Base64 of the 64-byte signature. Only for a private key.
    std::string sign(std::string_view message) const;

    // True when `signatureBase64` decodes to a valid signature of `message`.
    bool verify(std::string_view message, std::string_view signatureBase64) const;

    // The public half as a PEM text.
    std::string publicPem() const;
    std::string privatePem() const;

private:
    struct Free {
        void operator()(EVP_PKEY* key) const;
    };

    Ed25519Key(std::shared_ptr<EVP_PKEY> key, bool isPrivate);

    // Shared so that copies of a loaded key stay cheap; the key is never modified.
    std::shared_ptr<EVP_PKEY> key_;
    bool private_ = false;
};

}
