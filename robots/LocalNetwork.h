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
//    a private IPv4 address;
// 2. else a wired one that is up with a private IPv4 address: a physical
//    card (sysfs "device", Ethernet type), or a bridge, bond or VLAN (sysfs
//    "bridge", "bonding", or DEVTYPE=vlan in "uevent") that carries an IPv4
//    default route, which makes it the home network seen through it.
// Loopback, tunnels, and the virtual interfaces and bridges of containers and
// virtual machines (no "device", no default route) are never chosen: no
// robot sits behind them, and a scan would send 254 requests there for
// nothing. Among several of one rank, an interface carrying an IPv4 default
// route comes first (the lowest metric first), then the first by name.
//
// Private means 10/8, 172.16/12 or 192.168/16 (RobotAddress::isPrivate, the
// rule the control page's trust follows too). An address outside
// them is never scanned, whoever chose its interface: its /24 is other
// people's machines. Loopback (127/8) is scanned when an override names its
// interface, as the demo and the tests do; it is never chosen automatically.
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
    // The first three parts of the interface's private or loopback IPv4
    // address ("192.168.1" for 192.168.1.37); with several, the last one
    // listed wins; none when it has no such address.
    static std::optional<std::string> prefixOf(const Machine& machine, std::string_view interface);
    // The prefix of the overriding interface, else of the automatic choice.
    static std::optional<std::string> prefix(const Machine& machine);
};
