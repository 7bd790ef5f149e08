// The OpenSSL functions Sha256 calls, defined here and forwarded to
// libcrypto, which is opened by the first hash instead of being linked:
// linked, its loading and binding cost every start a few milliseconds
// before main, while nothing is hashed before a firmware download or a
// robot's certificate.
//
// While libcrypto cannot be opened, each function fails as OpenSSL does
// when it runs out of memory, and the hash fails.
#include "Sha256.h"

#include "platform/loader/SharedLibrary.h"

#include <openssl/evp.h>

namespace {

#define ZEL_CRYPTO_FUNCTIONS(X) \
    X(EVP_sha256)               \
    X(EVP_Digest)               \
    X(EVP_MD_CTX_new)           \
    X(EVP_MD_CTX_free)          \
    X(EVP_DigestInit_ex)        \
    X(EVP_DigestUpdate)         \
    X(EVP_DigestFinal_ex)

struct Functions {
#define ZEL_CRYPTO_SLOT(name) decltype(&::name) name = nullptr;
    ZEL_CRYPTO_FUNCTIONS(ZEL_CRYPTO_SLOT)
#undef ZEL_CRYPTO_SLOT
};

// libcrypto's functions, or none when it or one of them cannot be found.
const Functions* functions()
{
    // OpenSSL 3's ABI name; the -dev package's headers are for it.
    return platform::SharedLibrary::functions<Functions>(platform::Sha256::libraryName,
        [](const platform::SharedLibrary& library, Functions& table) {
#define ZEL_CRYPTO_FIND(name) library.find(table.name, #name) &&
            return ZEL_CRYPTO_FUNCTIONS(ZEL_CRYPTO_FIND) true;
#undef ZEL_CRYPTO_FIND
        });
}

}

// Hidden, so that only this library's calls come here: libraries that link
// libcrypto themselves keep binding to it.
#pragma GCC visibility push(hidden)
extern "C" {

const EVP_MD* EVP_sha256()
{
    auto* crypto = functions();
    return crypto ? crypto->EVP_sha256() : nullptr;
}

int EVP_Digest(const void* data, size_t count, unsigned char* digest, unsigned int* length, const EVP_MD* type,
               ENGINE* engine)
{
    auto* crypto = functions();
    return crypto ? crypto->EVP_Digest(data, count, digest, length, type, engine) : 0;
}

EVP_MD_CTX* EVP_MD_CTX_new()
{
    auto* crypto = functions();
    return crypto ? crypto->EVP_MD_CTX_new() : nullptr;
}

void EVP_MD_CTX_free(EVP_MD_CTX* context)
{
    if (auto* crypto = functions())
        crypto->EVP_MD_CTX_free(context);
}

int EVP_DigestInit_ex(EVP_MD_CTX* context, const EVP_MD* type, ENGINE* engine)
{
    auto* crypto = functions();
    return crypto ? crypto->EVP_DigestInit_ex(context, type, engine) : 0;
}

int EVP_DigestUpdate(EVP_MD_CTX* context, const void* data, size_t count)
{
    auto* crypto = functions();
    return crypto ? crypto->EVP_DigestUpdate(context, data, count) : 0;
}

int EVP_DigestFinal_ex(EVP_MD_CTX* context, unsigned char* digest, unsigned int* length)
{
    auto* crypto = functions();
    return crypto ? crypto->EVP_DigestFinal_ex(context, digest, length) : 0;
}

}
#pragma GCC visibility pop
