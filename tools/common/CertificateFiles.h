#pragma once

#include <optional>
#include <string>

namespace sim {

// PEM certificate files of the simulators' TLS listeners.
class CertificateFiles {
public:
    // Makes a self-signed P-256 certificate valid for 100 years with the given
    // common name and writes it and its key to the two paths, unless both files
    // already exist. False, with `error` set, when they cannot be written.
    static bool ensureSelfSigned(const std::string& certPath, const std::string& keyPath,
        const std::string& commonName, std::string& error);

    // SHA-256 of the DER encoding of the first certificate in the PEM file, as
    // 64 lower-case hexadecimal characters: the fingerprint that clients pin.
    static std::optional<std::string> fingerprint(const std::string& certPath, std::string& error);
};

}
