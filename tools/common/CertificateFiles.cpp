/*
 * Makes the certificate and key files for a TLS listener and computes the fingerprint of a
 * certificate file. Creation runs in one direction: a fresh key, a certificate signed with that
 * same key, then the key file and the certificate file. OpenSSL objects and files are held by
 * unique_ptr with matching deleters, so each early return releases them.
 */
#include "CertificateFiles.h"

#include "Encoding.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace sim {

namespace {

struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
// Memory that OpenSSL allocated has to go back through its own free function, not through delete.
struct OpenSslFree {
    void operator()(unsigned char* bytes) const { OPENSSL_free(bytes); }
};

using UniqueFile = std::unique_ptr<FILE, FileClose>;
using UniqueKey = std::unique_ptr<EVP_PKEY, KeyFree>;
using UniqueCertificate = std::unique_ptr<X509, CertificateFree>;

// Returns null when allocation or signing fails. The key stays the caller's; the certificate gets
// its own reference to the public half.
std::unique_ptr<X509, CertificateFree> makeCertificate(EVP_PKEY* key, const std::string& commonName)
{
    UniqueCertificate certificate(X509_new());
    if (!certificate)
        return nullptr;
    // The version field counts from zero, so 2 means X.509 version 3.
    X509_set_version(certificate.get(), 2);
    // A random serial keeps two generated robots' certificates apart in TLS caches.
    std::string randomSerial = randomHex(16);
    // Starting from null makes BN_hex2bn allocate the number, which is freed below once its value
    // has been copied into the serial.
    BIGNUM* number = nullptr;
    BN_hex2bn(&number, randomSerial.c_str());
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // This is 3,153,600,000 seconds, which needs a 64-bit long. Years are counted as 365 days,
    // without leap days.
    constexpr long hundredYears = 100L * 365 * 24 * 60 * 60;
    // Starting a day in the past lets clients whose clock is somewhat behind accept the
    // certificate at once.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24 * 60 * 60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), hundredYears);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
        reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // Using the subject as issuer is what makes it self-signed. The name is copied, so the common
    // name must already be in it.
    X509_set_issuer_name(certificate.get(), name);
    X509_set_pubkey(certificate.get(), key);
    // Signing comes last because the signature covers all the fields set above.
    if (X509_sign(certificate.get(), key, EVP_sha256()) == 0)
        return nullptr;
    return certificate;
}

}

// An existing pair is kept without being opened, so a changed common name takes effect only after
// a file is removed. If just one of the two exists, both are written anew, as a key and
// certificate must match.
bool CertificateFiles::ensureSelfSigned(const std::string& certPath, const std::string& keyPath,
    const std::string& commonName, std::string& error)
{
    // With an error_code the existence checks do not throw; a failed check counts as a missing
    // file.
    std::error_code ignored;
    if (std::filesystem::exists(certPath, ignored) && std::filesystem::exists(keyPath, ignored))
        return true;

    UniqueKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    auto certificate = key ? makeCertificate(key.get(), commonName) : nullptr;
    if (!certificate) {
        error = "cannot make a certificate";
        return false;
    }
    {
        // The key file is readable by its owner only, as a private key should be.
        mode_t previous = umask(077);
        UniqueFile keyFile(std::fopen(keyPath.c_str(), "w"));
        // The mask belongs to the whole process, so it is restored at once, before any error is
        // handled.
        umask(previous);
        if (!keyFile || PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
            error = "cannot write " + keyPath;
            return false;
        }
    }
    UniqueFile certFile(std::fopen(certPath.c_str(), "w"));
    if (!certFile || PEM_write_X509(certFile.get(), certificate.get()) != 1) {
        error = "cannot write " + certPath;
        return false;
    }
    return true;
}

std::optional<std::string> CertificateFiles::fingerprint(const std::string& certPath, std::string& error)
{
    UniqueFile file(std::fopen(certPath.c_str(), "r"));
    if (!file) {
        error = "cannot open " + certPath;
        return std::nullopt;
    }
    UniqueCertificate certificate(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
    if (!certificate) {
        error = certPath + " holds no PEM certificate";
        return std::nullopt;
    }
    // A null pointer tells i2d_X509 to allocate the buffer itself; the owner below takes it over.
    unsigned char* der = nullptr;
    int length = i2d_X509(certificate.get(), &der);
    if (length <= 0) {
        error = "cannot encode " + certPath;
        return std::nullopt;
    }
    std::unique_ptr<unsigned char, OpenSslFree> owner(der);
    // Hashing the DER bytes makes the result independent of line breaks or text around the PEM
    // block.
    return sha256Hex(std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length)));
}

}
