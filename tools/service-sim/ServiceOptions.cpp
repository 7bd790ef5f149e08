/*
 * Turns the command line into a ServiceOptions value and later answers what settings a given
 * firmware line has. parse() first fills in defaults from the build settings, then reads the
 * options in order while setting --line texts aside, then parses those texts against the final
 * defaults, and last settles the HTTPS files. The small parsers return an empty optional on bad
 * input, and parse() stops at the first such failure with a message in `error`. After parsing,
 * line() merges a line's own settings with the faults meant for all lines.
 */
#include "ServiceOptions.h"

#include "BuildSettings.h"
#include "OptionText.h"

#include <vector>

namespace sim {

namespace {

// The command-line spelling of each fault, built once on first use. The spellings are repeated by
// hand in usage(), so a new fault needs an entry in both places.
const std::map<std::string, ServiceFault>& faultNames()
{
    static const std::map<std::string, ServiceFault> names {
        { "manifest-404", ServiceFault::Manifest404 },
        { "not-json", ServiceFault::NotJson },
        { "manifest-endless", ServiceFault::ManifestEndless },
        { "no-firmware", ServiceFault::NoFirmware },
        { "sha256-63", ServiceFault::Sha256Short },
        { "empty-sig", ServiceFault::EmptySig },
        { "foreign-url", ServiceFault::ForeignUrl },
        { "url-backslash", ServiceFault::UrlBackslash },
        { "url-semicolon", ServiceFault::UrlSemicolon },
        { "version-crlf", ServiceFault::VersionCrlf },
        { "version-long", ServiceFault::VersionLong },
        { "sig-nul", ServiceFault::SigNul },
        { "size-plus-one", ServiceFault::SizePlusOne },
        { "bad-image", ServiceFault::BadImage },
        { "truncated", ServiceFault::Truncated },
        { "image-404", ServiceFault::Image404 },
        { "image-endless", ServiceFault::ImageEndless },
        { "image-trickle", ServiceFault::ImageTrickle },
        { "image-redirect-http", ServiceFault::ImageRedirectHttp },
        { "image-redirect-foreign", ServiceFault::ImageRedirectForeign },
        { "image-redirect-outside", ServiceFault::ImageRedirectOutside },
    };
    return names;
}

std::optional<ServiceFault> parseFault(const std::string& name, std::string& error)
{
    auto found = faultNames().find(name);
    if (found == faultNames().end()) {
        error = "unknown fault: " + name;
        return std::nullopt;
    }
    return found->second;
}

std::optional<Endpoint> parseEndpoint(const std::string& text)
{
    auto colon = text.rfind(':');
    if (colon == std::string::npos)
        return std::nullopt;
    Endpoint endpoint { text.substr(0, colon), 0 };
    auto port = parseCount(std::string_view(text).substr(colon + 1), 65535);
    // `!port` asks whether a number was read, not whether it is zero. Port 0 has a meaning of its
    // own: the server then binds to any free port.
    if (!port || !isIpv4(endpoint.host))
        return std::nullopt;
    endpoint.port = *port;
    return endpoint;
}

// The address and port of a build-setting URL such as http://127.0.0.1:8600,
// or the fallback when the URL names no numeric address and port (a release
// build's real host names are never served from here).
Endpoint endpointOf(std::string_view url, Endpoint fallback)
{
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return fallback;
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find('/'));
    return parseEndpoint(std::string(rest)).value_or(fallback);
}

// Parses one --line value such as "mini,version=1.2.0,size=2MiB,fault=truncated". `name` is set
// even when the result is empty, so only a successful result makes it usable as a key.
std::optional<FirmwareLine> parseLine(const std::string& text, const ServiceOptions& options, std::string& name,
    std::string& error)
{
    auto parts = settingParts(text);
    name = parts.front();
    if (!ServiceOptions::isLineName(name)) {
        error = "not a product line name: " + name;
        return std::nullopt;
    }
    // Starts from the defaults, so a key that is not given keeps the value in force for all lines.
    // A repeated version or size replaces the earlier one, while faults add up.
    FirmwareLine line { options.defaultVersion, options.defaultSize, {} };
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // Only the first "=" splits, so a value may contain more of them. Without one, the whole
        // part is the key and the value is empty.
        auto equals = parts[i].find('=');
        std::string key = parts[i].substr(0, equals);
        std::string value = equals == std::string::npos ? std::string() : parts[i].substr(equals + 1);
        // "version=" is accepted and sets an empty version, for which the catalogue names the
        // image "unversioned". A bare "version" falls through to the unknown-key error.
        if (key == "version" && equals != std::string::npos) {
            line.version = value;
        } else if (key == "size") {
            auto size = parseSize(value);
            if (!size) {
                error = "bad size: " + value;
                return std::nullopt;
            }
            line.size = *size;
        } else if (key == "fault") {
            auto fault = parseFault(value, error);
            if (!fault)
                return std::nullopt;
            line.faults.insert(*fault);
        } else {
            error = "unknown line key: " + parts[i];
            return std::nullopt;
        }
    }
    return line;
}

}

// Applied both to --line names and to the line names in request paths, so a change here affects
// which URLs are answered. The limits are written as plain ranges to keep the result independent
// of the locale; bytes of non-ASCII letters fall outside them.
bool ServiceOptions::isLineName(const std::string& name)
{
    if (name.empty() || name.size() > 40)
        return false;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

FirmwareLine ServiceOptions::line(const std::string& name) const
{
    auto found = lines.find(name);
    FirmwareLine result = found != lines.end() ? found->second : FirmwareLine { defaultVersion, defaultSize, {} };
    // The faults for all lines are added even to a line that has its own settings, so --line
    // cannot switch one off. The set ignores duplicates. The result is a copy, so `lines` stays as
    // parsed.
    result.faults.insert(faults.begin(), faults.end());
    return result;
}

// An empty result has two meanings, told apart by `error`: empty text means that help was asked
// for, any other text says what was wrong.
std::optional<ServiceOptions> ServiceOptions::parse(int argc, char** argv, std::string& error)
{
    ServiceOptions options;
    std::string certDir = ZEL_TOOLS_CERT_DIR;
    options.signingKeyPath = certDir + "/firmware-signing-key.pem";
    // All three sites have an address from the start, so the console and assistant run unless they
    // are turned off with "off".
    options.site = endpointOf(build::serviceBaseUrl, { "127.0.0.1", 8600 });
    options.console = endpointOf(build::serverConsoleUrl, { "127.0.0.1", 8601 });
    options.assistant = endpointOf(build::assistantUrl, { "127.0.0.1", 8602 });
    // --line settings take the defaults in force when they are read, so the
    // lines are parsed after every other option.
    std::vector<std::string> lineTexts;

    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            // Clears whatever the caller left in the string, since leftover text would make the
            // help request look like a failure.
            error.clear();
            return std::nullopt;
        }
        if (argument == "--https") {
            options.https = true;
            continue;
        }
        // Every option that takes no value has been dealt with above, so one must follow here. An
        // unknown option in last place is therefore reported as missing its value.
        if (i + 1 >= argc) {
            error = "missing value after " + argument;
            return std::nullopt;
        }
        // Steps over the value, so the loop goes on with the next option.
        std::string value = argv[++i];
        // An empty target means that the site is off, which is why success is returned separately
        // from the target: both "off" and a bad address leave it empty.
        auto endpoint = [&](std::optional<Endpoint>& target, bool mayBeOff) {
            if (mayBeOff && value == "off") {
                target.reset();
                return true;
            }
            target = parseEndpoint(value);
            if (!target)
                error = argument + " needs ADDRESS:PORT" + (mayBeOff ? " or off" : "");
            return target.has_value();
        };
        if (argument == "--listen") {
            // `site` is not optional, so the address is read into a local and copied only on
            // success. "off" is not accepted here and fails as an address.
            std::optional<Endpoint> site;
            if (!endpoint(site, false))
                return std::nullopt;
            options.site = *site;
        } else if (argument == "--console") {
            if (!endpoint(options.console, true))
                return std::nullopt;
        } else if (argument == "--assistant") {
            if (!endpoint(options.assistant, true))
                return std::nullopt;
        } else if (argument == "--base-url") {
            options.baseUrl = value;
        } else if (argument == "--cert") {
            options.certPath = value;
        } else if (argument == "--key") {
            options.keyPath = value;
        } else if (argument == "--signing-key") {
            options.signingKeyPath = value;
        } else if (argument == "--firmware-version") {
            options.defaultVersion = value;
        } else if (argument == "--image-size") {
            auto size = parseSize(value);
            if (!size) {
                error = "--image-size needs bytes, KiB or MiB, up to 256MiB";
                return std::nullopt;
            }
            options.defaultSize = *size;
        } else if (argument == "--fault") {
            auto fault = parseFault(value, error);
            if (!fault)
                return std::nullopt;
            options.faults.insert(*fault);
        } else if (argument == "--line") {
            lineTexts.push_back(value);
        } else {
            error = "unknown option: " + argument;
            return std::nullopt;
        }
    }

    for (const std::string& text : lineTexts) {
        std::string name;
        auto line = parseLine(text, options, name, error);
        if (!line)
            return std::nullopt;
        // A second --line with the same name replaces the first as a whole; their keys are not
        // combined.
        options.lines[name] = *line;
    }
    if (options.https) {
        if (options.certPath.empty()) {
            options.certPath = certDir + "/service-cert.pem";
            options.keyPath = certDir + "/service-key.pem";
        }
    }
    // True when exactly one of the two is set: --cert alone gives false != true. It runs after the
    // HTTPS defaults, so a plain --https arrives with both filled in.
    if (options.certPath.empty() != options.keyPath.empty()) {
        error = "--cert and --key go together";
        return std::nullopt;
    }
    return options;
}

// The text starts right after the opening parenthesis, so no blank line is printed first. The
// defaults it quotes are plain text and must be kept in step with the initial values in
// ServiceOptions.
std::string ServiceOptions::usage()
{
    return R"(usage: service-sim [options]

  --listen ADDR:PORT      the web site and firmware (the build's service URL,
                          127.0.0.1:8600 in the demo); port 0 picks a free one
  --console ADDR:PORT|off server console site (127.0.0.1:8601)
  --assistant ADDR:PORT|off  assistant console site (127.0.0.1:8602)
  --https                 serve over HTTPS with --cert/--key (default: the
                          test CA's server certificate for 127.0.0.1)
  --cert PEM --key PEM    server certificate and key for --https
  --base-url URL          base of the "url" in manifests (default: the site's
                          own scheme, address and port)
  --signing-key PEM       Ed25519 private key that signs the images
  --firmware-version V    firmware version of every line (1.1.0)
  --image-size N          image size in bytes, or with KiB/MiB (1MiB)
  --line NAME[,version=V][,size=N][,fault=F...]   settings of one line
  --fault F               a fault of every line: manifest-404, not-json,
      manifest-endless, no-firmware, sha256-63, empty-sig, foreign-url,
      url-backslash, url-semicolon, version-crlf, version-long, sig-nul,
      size-plus-one, bad-image, truncated, image-404, image-endless,
      image-trickle, image-redirect-http, image-redirect-foreign,
      image-redirect-outside
)";
}

}
