/*
 * Builds a P-256 authority and a server certificate signed by it, and writes only the authority's
 * certificate to a temporary file for clients that load their trust from a path. The constructor
 * does all the work in a fixed order: keys, the authority, then the server certificate, which
 * takes its issuer name and key identifier from the authority. The destructor removes the file.
 */
#include "TestCertificates.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace nettest {

namespace {

Key makeKey()
{
    Key key(EVP_EC_gen("P-256"));
    if (!key)
        throw std::runtime_error("EVP_EC_gen");
    return key;
}

// OpenSSL parses the value in its configuration syntax. The context names issuer and subject
// because "hash" is computed from the subject's public key and "keyid" is copied from the issuer,
// so both must be filled in before this runs.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error("X509V3_EXT_conf_nid");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

Certificate makeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, long serial)
{
    Certificate certificate(X509_new());
    X509* raw = certificate.get();
    // The field counts from zero: 2 means version 3, the one that allows extensions.
    X509_set_version(raw, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(raw), serial);
    // Starting an hour back tolerates small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(raw), -3600);
    X509_gmtime_adj(X509_getm_notAfter(raw), 86400);
    X509_set_pubkey(raw, key);
    X509_NAME* name = X509_get_subject_name(raw);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate names itself, and the caller passes its own key as
    // issuerKey.
    X509_set_issuer_name(raw, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : raw;
    if (!issuer) {
        addExtension(raw, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(raw, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(raw, signer, NID_subject_key_identifier, "hash");
    } else {
        addExtension(raw, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(raw, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(raw, signer, NID_ext_key_usage, "serverAuth");
        // A client that connects by IP address matches this entry, not a DNS name.
        addExtension(raw, signer, NID_subject_alt_name, "IP:127.0.0.1");
        addExtension(raw, signer, NID_authority_key_identifier, "keyid");
    }
    if (!X509_sign(raw, issuerKey, EVP_sha256()))
        throw std::runtime_error("X509_sign");
    return certificate;
}

}

TestCertificates::TestCertificates()
    : authorityKey_(makeKey())
    , serverKey_(makeKey())
{
    authority_ = makeCertificate("Test authority", authorityKey_.get(), nullptr, authorityKey_.get(), 1);
    server_ = makeCertificate("127.0.0.1", serverKey_.get(), authority_.get(), authorityKey_.get(), 2);

    char path[] = "/tmp/net-test-ca-XXXXXX";
    // mkstemp replaces the X characters in place, so path holds the real name afterwards.
    int descriptor = mkstemp(path);
    if (descriptor < 0)
        throw std::runtime_error("mkstemp");
    FILE* file = fdopen(descriptor, "w");
    PEM_write_X509(file, authority_.get());
    fclose(file);
    authorityFile_ = path;
}

TestCertificates::~TestCertificates()
{
    unlink(authorityFile_.c_str());
}

}
