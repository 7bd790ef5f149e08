#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A robot's IPv4 address read from text, and the one place its URLs are
// built. Every text that names a robot (typed, saved, found by a scan, handed
// to the updater) goes through here before it is shown, stored or asked.
//
// The text is read as a person reads it: four parts of one to three decimal
// digits joined by single dots, each 0 to 255, nothing around them, and a
// leading zero changes nothing ("127.067.0.010" is 127.67.0.10). URL parsers
// (libcurl's and the web engine's alike) read such a part as octal and would
// talk to another host than the one shown. Any other text is no address, and
// no URL is built from it, so a robot's address never starts a name lookup.
//
// A plain value; pure functions, safe from any thread.
class RobotAddress {
public:
    [[nodiscard]] static std::optional<RobotAddress> read(std::string_view text);
    // Four groups of one to three ASCII digits joined by single dots, with no
    // bound on their value (999.999.999.999 has it): what a person may enter
    // as a robot's address, and so all a saved one may be.
    [[nodiscard]] static bool hasAddressForm(std::string_view text);

    // The form to show and store: the canonical text when it reads, else the
    // text itself (a typed 999.999.999.999 is kept as typed).
    [[nodiscard]] static std::string canonical(std::string_view text);

    // "http://" + address + ":8080" + path, the robot's HTTP API; none when
    // the text does not read.
    [[nodiscard]] static std::optional<std::string> apiUrl(std::string_view text, std::string_view path);
    // "https://" + address + "/", the robot's control page; none when the
    // text does not read.
    [[nodiscard]] static std::optional<std::string> controlPageUrl(std::string_view text);

    // Dotted decimal without leading zeros.
    const std::string& text() const { return text_; }
    const std::array<std::uint8_t, 4>& parts() const { return parts_; }
    // In 10/8, 172.16/12 or 192.168/16: the addresses a home network gives
    // out, and the only ones whose control page the pinned certificate may
    // vouch for. The scan and the trust rule both ask this.
    bool isPrivate() const;
    // In 127/8.
    bool isLoopback() const;

private:
    explicit RobotAddress(std::array<std::uint8_t, 4> parts);

    std::array<std::uint8_t, 4> parts_;
    std::string text_;
};
