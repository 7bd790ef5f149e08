#pragma once

#include "Ed25519Key.h"
#include "ServiceOptions.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace sim {

// The firmware images and manifests of every product line. Images are made
// on first use from the line's name and version, so the same settings always
// give the same bytes and nothing binary lives in the repository.
class FirmwareCatalog {
public:
    struct Image {
        std::string name; // file name under /firmware/<line>/
        std::string bytes;
        std::string sha256;
        std::string signature;
    };

    FirmwareCatalog(const ServiceOptions& options, Ed25519Key signingKey, std::string baseUrl);

    // The line's image, made and signed on first use. Safe from any thread.
    std::shared_ptr<const Image> image(const std::string& line);

    // The manifest's text ("version.json") with the line's faults applied.
    std::string manifest(const std::string& line);

    // Deterministic image content: a short header naming the line and version,
    // then a pseudo-random stream seeded by both.
    static std::string makeImageBytes(const std::string& line, const std::string& version, std::size_t size);

private:
    const ServiceOptions& options_;
    const Ed25519Key signingKey_;
    const std::string baseUrl_;

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Image>> images_;
};

}
