/*
 * Turns the first PEM certificate in a file into DER bytes with OpenSSL, returning an empty vector
 * at the first step that fails.
 */
#include "CertificateFile.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

namespace test {

std::vector<std::uint8_t> certificateDer(const std::string& pemPath)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(pemPath.c_str(), "r"), std::fclose);
    if (!file)
        return {};
    std::unique_ptr<X509, void (*)(X509*)> certificate(PEM_read_X509(file.get(), nullptr, nullptr, nullptr), X509_free);
    if (!certificate)
        return {};
    // Null makes i2d_X509 allocate the buffer itself, hence the OPENSSL_free after the copy.
    unsigned char* der = nullptr;
    int length = i2d_X509(certificate.get(), &der);
    if (length <= 0)
        return {};
    std::vector<std::uint8_t> bytes(der, der + length);
    OPENSSL_free(der);
    return bytes;
}

}
