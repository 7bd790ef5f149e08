#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

namespace sim {

// Ways the product web service can let the app down, by product line or for all.
enum class ServiceFault {
    Manifest404, // "version.json" answers 404
    NotJson, // "version.json" answers 200 with an HTML page
    ManifestEndless, // "version.json" answers the start of a JSON object, then filler without end
    NoFirmware, // the manifest has no "firmware" object
    Sha256Short, // "sha256" has 63 characters
    EmptySig, // "sig" is empty
    ForeignUrl, // "url" points at another host
    UrlBackslash, // "url" climbs out of the line's folder with "..\"
    UrlSemicolon, // "url" climbs out of the line's folder with "..;/"
    VersionCrlf, // "version" carries CR LF and a header line
    VersionLong, // "version" has 5000 characters
    SigNul, // "sig" has a NUL character in the middle
    SizePlusOne, // "size" is one more than the image
    BadImage, // the image served differs from its "sha256" (one byte changed)
    Truncated, // the image download announces the full length and stops half-way
    Image404, // the image answers 404
    ImageEndless, // the image answers without a length, then filler without end
    ImageTrickle, // the image announces its length, then comes a byte every 500 ms
    ImageRedirectHttp, // the image answers 302 to its own URL over plain http
    ImageRedirectForeign, // the image answers 302 to its own path on another host
    ImageRedirectOutside, // the image answers 302 to the same bytes outside "/firmware/" on the same origin
};

// One firmware line as given on the command line.
struct FirmwareLine {
    std::string version;
    std::size_t size = 0;
    std::set<ServiceFault> faults;
};

// An address and port to listen on.
struct Endpoint {
    std::string host;
    int port = 0;
};

// The service simulator's command line; usage() and tools/README.md describe it.
struct ServiceOptions {
    Endpoint site;
    std::optional<Endpoint> console;
    std::optional<Endpoint> assistant;
    std::string baseUrl; // empty: the site's own scheme, address and port
    bool https = false;
    std::string certPath;
    std::string keyPath;
    std::string signingKeyPath;
    std::string defaultVersion = "1.1.0";
    std::size_t defaultSize = 1024 * 1024;
    std::set<ServiceFault> faults; // for every line
    std::map<std::string, FirmwareLine> lines; // lines given with --line

    // The line's settings: those given with --line, else the defaults; faults
    // given for all lines are added.
    FirmwareLine line(const std::string& name) const;

    static std::optional<ServiceOptions> parse(int argc, char** argv, std::string& error);
    static std::string usage();
    // True for a product line name this service serves: 1 to 40 characters
    // of a-z, 0-9, ".", "_" and "-".
    static bool isLineName(const std::string& name);
};

}
