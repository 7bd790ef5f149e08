#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The machine's side of the home network: which interface's IPv4 /24 the
// robots are looked for on, and that prefix.
//
// The interface is chosen anew at every call, since the user may change
// networks while the app runs. An override names it outright: the
// environment variable ZEL_WIFI_INTERFACE at run time, else the build
// setting of the same name. Without one, the choice is automatic:
// 1. a wireless interface (sysfs "wireless" or "phy80211") that is up with
//    an IPv4 address;
// 2. else a wired physical one (sysfs "device", Ethernet type, not a bridge)
//    that is up with an IPv4 address.
// Loopback, tunnels, bridges and the virtual interfaces of containers and
// virtual machines (no "device") are never chosen: no robot sits behind
// them, and a scan would send 254 requests there for nothing. Among several
// of one rank, an interface carrying an IPv4 default route comes first (the
// lowest metric first), then the first by name.
//
// The rules read a machine description, so fake machines can be given to
// them; current() describes this one.
class LocalNetwork {
public:
    LocalNetwork() = delete;

    struct Address {
        std::string interface;
        // Dotted IPv4 text.
        std::string ipv4;
        // Up and running.
        bool up = true;
    };

    struct Machine {
        // IPv4 addresses in the order the system lists them.
        std::vector<Address> addresses;
        // The folder of one entry per interface (/sys/class/net).
        std::filesystem::path interfaces;
        // The kernel's IPv4 routing table as /proc/net/route prints it.
        std::string routes;

        static Machine current();
    };

    // The interface named by the override, if there is one.
    static std::optional<std::string> overrideInterface();
    // The automatic choice; none when no interface qualifies.
    static std::optional<std::string> chooseInterface(const Machine& machine);
    // The first three parts of the interface's IPv4 address ("192.168.1" for
    // 192.168.1.37); with several, the last one listed wins.
    static std::optional<std::string> prefixOf(const Machine& machine, std::string_view interface);
    // The prefix of the overriding interface, else of the automatic choice.
    static std::optional<std::string> prefix(const Machine& machine);
};
