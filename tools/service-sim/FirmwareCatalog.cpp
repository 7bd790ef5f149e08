/*
 * Builds one signed firmware image per product line and writes the JSON manifest that describes
 * it. image() generates, hashes and signs on the first request and keeps the result under a lock.
 * manifest() starts from that image and applies the line's faults to copies of its values, so the
 * kept bytes, hash and signature stay true to each other. Faults that alter the download itself
 * are applied by the HTTP routes, not here.
 */
#include "FirmwareCatalog.h"

#include "Encoding.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>

namespace sim {

namespace {

// FNV-1a over the text's bytes. Passing an earlier result as `hash` continues from it, so several
// pieces can be hashed as one text.
std::uint64_t fnv1a(std::string_view text, std::uint64_t hash = 0xcbf29ce484222325ULL)
{
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::uint64_t splitMix(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Replaces the host and port of an http(s) URL, keeping its scheme.
std::string withOtherHost(const std::string& url, const std::string& host)
{
    auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    // The search starts after "://" so that its slashes are not taken for the path. A URL without
    // a path simply ends at the new host.
    auto pathStart = url.find('/', scheme + 3);
    return url.substr(0, scheme + 3) + host + (pathStart == std::string::npos ? std::string() : url.substr(pathStart));
}

// Where the manifest says the image is, as the line's faults make it.
std::string imageUrl(const std::string& baseUrl, const std::string& line, const std::string& fileName,
    const std::set<ServiceFault>& faults)
{
    // The base is joined as it stands, so it should come without a trailing slash. The tests below
    // run in order: with several URL faults set, the first match decides.
    std::string folder = baseUrl + "/firmware/" + line + "/";
    // Paths that climb out of the line's folder in ways that only some
    // clients and servers read as a parent folder.
    if (faults.contains(ServiceFault::UrlBackslash))
        return folder + "..\\x.bin";
    if (faults.contains(ServiceFault::UrlSemicolon))
        return folder + "..;/..;/x.bin";
    // Another loopback address: a client that follows it anyway stays on this machine.
    if (faults.contains(ServiceFault::ForeignUrl))
        return withOtherHost(folder + fileName, "127.0.0.2:8600");
    return folder + fileName;
}

std::string versionText(const FirmwareLine& settings)
{
    if (settings.faults.contains(ServiceFault::VersionCrlf))
        return settings.version + "\r\nX-Injected: 1";
    if (settings.faults.contains(ServiceFault::VersionLong)) {
        std::string version = settings.version + "-";
        // The length counts the version and the dash: after "1.1.0-", six characters, come 4994
        // x's.
        version.resize(5000, 'x');
        return version;
    }
    return settings.version;
}

std::string signatureText(const std::string& signature, const std::set<ServiceFault>& faults)
{
    if (faults.contains(ServiceFault::EmptySig))
        return {};
    // Inserted, not overwritten, so the text grows by one character and a reader that stops at NUL
    // sees only the first half.
    if (faults.contains(ServiceFault::SigNul))
        return std::string(signature).insert(signature.size() / 2, 1, '\0');
    return signature;
}

}

FirmwareCatalog::FirmwareCatalog(const ServiceOptions& options, Ed25519Key signingKey, std::string baseUrl)
    : options_(options)
    , signingKey_(std::move(signingKey))
    , baseUrl_(std::move(baseUrl))
{
}

std::string FirmwareCatalog::makeImageBytes(const std::string& line, const std::string& version, std::size_t size)
{
    std::string bytes(size, '\0');
    std::string header = "ZNFW1 " + line + " " + version + "\n";
    // A size below the header's length cuts the header short, and the loop below then does not
    // run.
    std::memcpy(bytes.data(), header.data(), std::min(header.size(), size));
    // The NUL between the two names keeps line "a1" with version "2" from giving the same seed as
    // line "a" with version "12".
    std::uint64_t state = fnv1a(version, fnv1a(std::string_view("\0", 1), fnv1a(line)));
    for (std::size_t offset = header.size(); offset < size; offset += 8) {
        std::uint64_t word = splitMix(state);
        // The last word is cut to fit: 20 bytes after the header are filled as 8, 8 and 4.
        std::memcpy(bytes.data() + offset, &word, std::min<std::size_t>(8, size - offset));
    }
    return bytes;
}

std::shared_ptr<const FirmwareCatalog::Image> FirmwareCatalog::image(const std::string& line)
{
    // Held while the image is made, so two first requests cannot both build it. Requests for other
    // lines wait as well.
    std::lock_guard lock(mutex_);
    if (auto found = images_.find(line); found != images_.end())
        return found->second;
    FirmwareLine settings = options_.line(line);
    auto image = std::make_shared<Image>();
    image->name = line + "-" + (settings.version.empty() ? std::string("unversioned") : settings.version) + ".bin";
    image->bytes = makeImageBytes(line, settings.version, settings.size);
    image->sha256 = sha256Hex(image->bytes);
    image->signature = signingKey_.sign(image->bytes);
    images_[line] = image;
    return image;
}

std::string FirmwareCatalog::manifest(const std::string& line)
{
    FirmwareLine settings = options_.line(line);
    auto has = [&](ServiceFault fault) { return settings.faults.contains(fault); };
    auto image = this->image(line);

    nlohmann::ordered_json manifest;
    manifest["channel"] = line;
    if (!has(ServiceFault::NoFirmware)) {
        // A copy, because the Image is shared with the downloads. Dropping one hex digit of 64
        // leaves 63.
        std::string sha256 = image->sha256;
        if (has(ServiceFault::Sha256Short))
            sha256.pop_back();
        std::size_t size = image->bytes.size() + (has(ServiceFault::SizePlusOne) ? 1 : 0);
        manifest["firmware"] = {
            { "version", versionText(settings) },
            { "url", imageUrl(baseUrl_, line, image->name, settings.faults) },
            { "size", size },
            { "sha256", sha256 },
            { "sig", signatureText(image->signature, settings.faults) },
        };
    }
    manifest["notes"] = "Nhận lệnh giọng nói nhanh hơn, sửa lỗi mất WiFi khi sạc.";
    return manifest.dump(2);
}

}
