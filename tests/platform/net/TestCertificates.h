#pragma once

// A throwaway certificate authority and a server certificate it signed for
// 127.0.0.1, made in memory for the TLS tests. Nothing here is trusted by the
// system.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace nettest {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

class TestCertificates {
public:
    TestCertificates();
    ~TestCertificates();

    X509* serverCertificate() const { return server_.get(); }
    EVP_PKEY* serverKey() const { return serverKey_.get(); }
    // A PEM file holding the authority's certificate, removed on destruction.
    const std::string& authorityFile() const { return authorityFile_; }

private:
    Key authorityKey_;
    Certificate authority_;
    Key serverKey_;
    Certificate server_;
    std::string authorityFile_;
};

}
