/*
 * Turns the command line into a RobotOptions, or into an error text that main() prints.
 * RobotOptions::parse() walks the arguments in pairs of option and value and hands each --robot
 * text to parseRobot(), which fills a profile with defaults and then applies its keys. The first
 * bad argument ends the parsing. Checks and defaults that depend on several options wait until the
 * loop is over, so those options may come in any order.
 */
#include "RobotOptions.h"

#include "BuildSettings.h"
#include "OptionText.h"

#include <arpa/inet.h>
#include <map>
#include <string_view>

namespace sim {

namespace {

// The one place where fault= names are matched to RobotFault values. A new fault needs an entry
// here to be selectable, and its name in the usage() text to be listed.
const std::map<std::string_view, RobotFault>& faultNames()
{
    // Built on the first call and shared afterwards. The string_view keys point at literals, which
    // live as long as the program.
    static const std::map<std::string_view, RobotFault> names {
        { "no-marker", RobotFault::NoMarker },
        { "marker-case", RobotFault::MarkerCase },
        { "status-204", RobotFault::Status204 },
        { "status-404", RobotFault::Status404 },
        { "not-utf8", RobotFault::NotUtf8 },
        { "ping-endless", RobotFault::PingEndless },
        { "ping-trickle", RobotFault::PingTrickle },
        { "ping-huge-length", RobotFault::PingHugeLength },
        { "ping-redirect", RobotFault::PingRedirect },
        { "hang", RobotFault::Hang },
        { "ota-drop", RobotFault::OtaDrop },
        { "ota-refuse", RobotFault::OtaRefuse },
        { "ota-redirect", RobotFault::OtaRedirect },
        { "ota-trickle", RobotFault::OtaTrickle },
        { "token-crlf", RobotFault::TokenCrlf },
        { "token-nul", RobotFault::TokenNul },
        { "token-control", RobotFault::TokenControl },
        { "token-huge", RobotFault::TokenHuge },
        { "pair-refuse", RobotFault::PairRefuse },
        { "pair-start-trickle", RobotFault::PairStartTrickle },
        { "pair-start-cut", RobotFault::PairStartCut },
        { "pair-start-huge", RobotFault::PairStartHuge },
        { "pair-confirm-trickle", RobotFault::PairConfirmTrickle },
        { "pair-confirm-cut", RobotFault::PairConfirmCut },
        { "pair-confirm-huge", RobotFault::PairConfirmHuge },
        { "boot-old", RobotFault::BootOld },
        { "boot-never", RobotFault::BootNever },
    };
    return names;
}

// "-" leaves the member out of "/ping".
std::optional<std::string> memberValue(const std::string& value)
{
    // Only the dash means absent: "version=-" drops the member, while "version=" sends it as empty
    // text.
    if (value == "-")
        return std::nullopt;
    return value;
}

// A stable id that looks like a device serial: a fixed prefix and the
// address's last three numbers in hexadecimal.
std::string defaultId(const std::string& address)
{
    // Expects an address that isIpv4() has accepted, since the result of inet_pton() is not looked
    // at. Zeroed first, so a failed conversion would give "zn000000".
    in_addr parsed {};
    inet_pton(AF_INET, address.c_str(), &parsed);
    // In host order the first number is the top byte, which the mask below drops. An address
    // ending in 10, 1, 5 gives "zn0a0105", and two addresses that differ only in their first
    // number share an id.
    std::uint32_t host = ntohl(parsed.s_addr);
    // The text takes 9 bytes: two letters, six digits and the closing NUL.
    char text[16];
    std::snprintf(text, sizeof text, "zn%06x", host & 0xffffff);
    return text;
}

std::string lastNumber(const std::string& address)
{
    // Text without a dot comes back whole, because npos + 1 wraps round to 0.
    return address.substr(address.rfind('.') + 1);
}

// Reads one ADDRESS[,key=value...] text. On failure it returns nullopt with the reason in error,
// and the half-filled profile is dropped.
std::optional<RobotProfile> parseRobot(const std::string& text, std::string& error)
{
    auto parts = settingParts(text);
    RobotProfile profile;
    // front() needs at least one part, so settingParts() must not return an empty list.
    profile.address = parts.front();
    // Checked before the defaults, because the id and the name are both derived from the address.
    if (!isIpv4(profile.address)) {
        error = "not an IPv4 address: " + profile.address;
        return std::nullopt;
    }
    profile.id = defaultId(profile.address);
    profile.version = "1.0.0";
    profile.channel = "zel-mini";
    profile.name = "Robot Zel Nivra " + lastNumber(profile.address);
    profile.model = "ZN-1";
    profile.marker = std::string(build::robotMarker);
    // Marks the restart time as not given, for RobotOptions::parse() to fill in. 0 could not serve
    // as the mark, since restart-ms=0 is a valid choice.
    profile.restartMs = -1;

    // Part 0 is the address. A repeated key overwrites the earlier value, except fault, which adds
    // to the set.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // The split is at the first equals sign, so a value may hold more of them: "name=a=b"
        // names the robot "a=b".
        auto equals = part.find('=');
        if (equals == std::string::npos) {
            error = "expected key=value in --robot: " + part;
            return std::nullopt;
        }
        std::string key = part.substr(0, equals);
        std::string value = part.substr(equals + 1);
        // Shared by the numeric keys. parseCount() is given the upper limit and the lower one is
        // tested here; target changes only on success. For example, "web-ota=2" fails with
        // "web-ota must be 0 or 1: 2".
        auto number = [&](int& target, int minimum, int maximum, const std::string& meaning) {
            auto parsed = parseCount(value, maximum);
            if (!parsed || *parsed < minimum) {
                error = key + " must be " + meaning + ": " + value;
                return false;
            }
            target = *parsed;
            return true;
        };
        if (key == "id") {
            profile.id = memberValue(value);
        } else if (key == "version") {
            profile.version = memberValue(value);
        } else if (key == "channel") {
            profile.channel = memberValue(value);
        } else if (key == "name") {
            profile.name = value;
        } else if (key == "model") {
            profile.model = value;
        } else if (key == "marker") {
            profile.marker = value;
        } else if (key == "token") {
            // An empty value is the same as no key: the robot starts out unpaired.
            profile.token = value;
        } else if (key == "web-ota") {
            if (!number(profile.webOta, 0, 1, "0 or 1"))
                return std::nullopt;
        } else if (key == "delay") {
            // The limit of 600000 ms is ten minutes.
            if (!number(profile.delayMs, 0, 600000, "milliseconds"))
                return std::nullopt;
        } else if (key == "restart-ms") {
            if (!number(profile.restartMs, 0, 600000, "milliseconds"))
                return std::nullopt;
        } else if (key == "ota-rate") {
            // 0 is refused because in the profile it stands for no limit, which is had by leaving
            // the key out. The top value, 1 << 20 KiB, is 1 GiB per second.
            if (!number(profile.otaRateKiB, 1, 1 << 20, "KiB per second"))
                return std::nullopt;
        } else if (key == "redirect-to") {
            // The value becomes the host in the Location of a redirect, so a host name is turned
            // down here.
            if (!isIpv4(value)) {
                error = "redirect-to must be an IPv4 address: " + value;
                return std::nullopt;
            }
            profile.redirectTo = value;
        } else if (key == "error-size") {
            auto size = parseSize(value);
            if (!size) {
                error = "error-size must be bytes, KiB or MiB, up to 256MiB: " + value;
                return std::nullopt;
            }
            profile.errorSize = *size;
        } else if (key == "fault") {
            auto found = faultNames().find(value);
            if (found == faultNames().end()) {
                error = "unknown fault: " + value;
                return std::nullopt;
            }
            // The faults form a set, so naming one twice changes nothing.
            profile.faults.insert(found->second);
        } else {
            error = "unknown robot key: " + key;
            return std::nullopt;
        }
    }
    return profile;
}

}

std::optional<RobotOptions> RobotOptions::parse(int argc, char** argv, std::string& error)
{
    RobotOptions options;
    // Kept aside until all arguments are read, because --restart-ms may follow the --robot entries
    // it applies to.
    int restartMs = 3000;
    std::string certDir = ZEL_TOOLS_CERT_DIR;
    options.trustKeyPath = certDir + "/firmware-signing-public.pem";

    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // Looked for before a value is demanded, since help has none. The empty error is what
        // tells main() to print the usage text and exit with 0. In "--cert --help" the second word
        // is taken as the path.
        if (argument == "--help" || argument == "-h") {
            error.clear();
            return std::nullopt;
        }
        // Every option below takes a value, so this comes before the name is looked at: an unknown
        // option in last place is reported as missing its value.
        if (i + 1 >= argc) {
            error = "missing value after " + argument;
            return std::nullopt;
        }
        // Moves i onto the value, so the loop's own step then goes to the next option.
        std::string value = argv[++i];
        // Lets 0 through, which switches off the control page or the setup page. The API port is
        // held to more than that after the loop.
        auto port = [&](int& target) {
            auto number = parseCount(value, 65535);
            if (!number)
                error = argument + " must be a port number";
            else
                target = *number;
            return number.has_value();
        };
        if (argument == "--robot") {
            auto profile = parseRobot(value, error);
            if (!profile)
                return std::nullopt;
            options.robots.push_back(std::move(*profile));
        } else if (argument == "--api-port") {
            if (!port(options.apiPort))
                return std::nullopt;
        } else if (argument == "--https-port") {
            if (!port(options.httpsPort))
                return std::nullopt;
        } else if (argument == "--setup-port") {
            if (!port(options.setupPort))
                return std::nullopt;
        } else if (argument == "--restart-ms") {
            // The same upper limit as a robot's own restart-ms key.
            auto number = parseCount(value, 600000);
            if (!number) {
                error = "--restart-ms must be milliseconds";
                return std::nullopt;
            }
            restartMs = *number;
        } else if (argument == "--cert") {
            options.certPath = value;
        } else if (argument == "--key") {
            options.keyPath = value;
        } else if (argument == "--state-dir") {
            options.stateDir = value;
        } else if (argument == "--trust-key") {
            options.trustKeyPath = value;
        } else {
            error = "unknown option: " + argument;
            return std::nullopt;
        }
    }

    if (options.robots.empty()) {
        error = "give at least one --robot";
        return std::nullopt;
    }
    // The API cannot be switched off as the two page ports can, and redirects write this number
    // into their Location.
    if (options.apiPort == 0) {
        error = "--api-port cannot be 0";
        return std::nullopt;
    }
    // True when exactly one of the two is given.
    if (options.certPath.empty() != options.keyPath.empty()) {
        error = "--cert and --key go together";
        return std::nullopt;
    }
    // After the check above, an empty certPath means that keyPath is empty too, so both can be
    // filled in together.
    if (options.certPath.empty()) {
        // Without files of its own the robot makes a certificate in its state
        // folder, or else serves the demo certificate that the local build pins.
        if (!options.stateDir.empty()) {
            options.certPath = options.stateDir + "/robot-cert.pem";
            options.keyPath = options.stateDir + "/robot-key.pem";
        } else {
            options.certPath = certDir + "/robot-cert.pem";
            options.keyPath = certDir + "/robot-key.pem";
        }
    }
    for (std::size_t i = 0; i < options.robots.size(); ++i) {
        // A negative value is parseRobot()'s mark for not given; a robot's own restart-ms stays as
        // it is.
        if (options.robots[i].restartMs < 0)
            options.robots[i].restartMs = restartMs;
        // Each robot is compared with the ones before it, so every pair is tested once. The robots
        // share the port numbers, and the address alone tells them apart.
        for (std::size_t j = 0; j < i; ++j) {
            if (options.robots[j].address == options.robots[i].address) {
                error = "two robots on " + options.robots[i].address;
                return std::nullopt;
            }
        }
    }
    return options;
}

std::string RobotOptions::usage()
{
    // Printed exactly as it stands. The defaults in brackets are typed by hand and must follow the
    // initial values in RobotOptions, the 3000 in parse() and the redirectTo of RobotProfile.
    return R"(usage: robot-sim --robot ROBOT [--robot ROBOT ...] [options]

ROBOT is ADDRESS[,key=value...], one robot per IPv4 address:
  id=TEXT  version=TEXT  channel=TEXT   "/ping" members ("-" leaves one out)
  name=TEXT  model=TEXT  marker=TEXT    more "/ping" members; marker overrides
                                        the build's robot identity marker
  web-ota=0|1                           0: old firmware without app updates
  token=TEXT                            start out paired with this token
  delay=MS                              answer every API request MS late
  restart-ms=MS                         this robot's restart time
  ota-rate=KIB                          take a firmware upload at KIB KiB/s
  redirect-to=ADDRESS                   where the redirect faults point
                                        (127.0.0.1)
  error-size=N                          every refusal's "error" text is N
                                        letters (bytes, or with KiB/MiB)
  fault=NAME                            repeatable: no-marker, marker-case,
      status-204, status-404, not-utf8, ping-endless, ping-trickle,
      ping-huge-length, ping-redirect, hang, ota-drop, ota-refuse,
      ota-redirect, ota-trickle, pair-refuse, pair-start-trickle,
      pair-start-cut, pair-start-huge, pair-confirm-trickle,
      pair-confirm-cut, pair-confirm-huge, token-crlf, token-nul,
      token-control, token-huge, boot-old, boot-never

Options:
  --api-port N       robot HTTP API port (8080)
  --https-port N     control page port, 0 for none (443)
  --setup-port N     Wi-Fi setup page port, 0 for none (80)
  --restart-ms MS    how long a robot is away after an update (3000)
  --cert PEM --key PEM   control page certificate and key
  --state-dir DIR    makes DIR/robot-cert.pem on first start when --cert is
                     not given; pairing codes are also written to
                     DIR/pair-ADDRESS
  --trust-key PEM    Ed25519 public key that firmware signatures must match
)";
}

}
