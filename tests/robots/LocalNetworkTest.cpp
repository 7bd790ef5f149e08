// The choice of the home network interface, on fake machines: a folder laid
// out like /sys/class/net, a routing table like /proc/net/route, and the
// address list. Nothing here sends a byte.

#include "robots/LocalNetwork.h"

#include "BuildSettings.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Decides which files FakeMachine lays out. LocalNetwork never sees the kind itself and has to
// work it out from the folder.
enum class Kind { Wireless, Wired, Bridge, Bond, Vlan, Virtual, Tunnel, Loopback };

// The order of the addresses counts: when several are private, the last one listed gives the
// prefix.
struct Interface {
    std::string name;
    Kind kind;
    std::vector<std::string> addresses;
    // Goes into the address entries only and is not written to the folder, so it has no effect on
    // an interface without addresses.
    bool up = true;
};

// A default route. Of two, the lower metric wins, so an omitted metric of 0 ranks first.
struct Route {
    std::string interface;
    long metric = 0;
};

// A machine laid out in a folder of its own, removed with it.
class FakeMachine {
public:
    // Builds the three things LocalNetwork reads: the folder, the address list and the routing
    // table. The body may use root_ although it is declared after machine, because both exist
    // before the body runs; a member initializer for machine could not.
    FakeMachine(const std::vector<Interface>& interfaces, const std::vector<Route>& defaultRoutes)
    {
        machine.interfaces = root_.path();
        for (const auto& interface : interfaces) {
            lay(interface);
            // The list is flat: an interface with two addresses gives two entries under one name,
            // in the order given, and one without addresses appears only as a folder.
            for (const auto& address : interface.addresses)
                machine.addresses.push_back({ interface.name, address, interface.up });
        }
        machine.routes = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
        for (const auto& route : defaultRoutes) {
            // Destination and mask of zero are what make a route a default one. Addresses are hex
            // with the bytes reversed, as a little-endian kernel prints them: 0101A8C0 is
            // 192.168.1.1. The same gateway serves each route, whatever the interface's own
            // addresses.
            machine.routes += route.interface + "\t00000000\t0101A8C0\t0003\t0\t0\t" + std::to_string(route.metric)
                + "\t00000000\t0\t0\t0\n";
        }
        // A route that is not a default one names no interface's rank.
        machine.routes += "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n";
    }
    // Holds the path of the temporary folder, so it can be used only while this FakeMachine lives.
    LocalNetwork::Machine machine;

private:
    // Writes just the marks that tell the kinds apart. A Virtual interface gets the Ethernet type
    // and nothing more, so only the absence of the other marks gives it away.
    void lay(const Interface& interface)
    {
        fs::path entry = root_ / interface.name;
        fs::create_directories(entry);
        bool ethernet = interface.kind != Kind::Loopback && interface.kind != Kind::Tunnel;
        // Linux hardware types: 1 is Ethernet, 772 loopback, 65534 none. Bridges, bonds, VLANs and
        // container interfaces are type 1 as well, so the type alone cannot single out a real
        // card.
        std::ofstream(entry / "type") << (ethernet ? "1" : interface.kind == Kind::Loopback ? "772" : "65534") << "\n";
        // The device entry stands for hardware. Wireless gets it too, so a Wi-Fi card differs from
        // a wired one by phy80211 alone.
        if (interface.kind == Kind::Wireless || interface.kind == Kind::Wired)
            fs::create_directories(entry / "device");
        if (interface.kind == Kind::Wireless)
            fs::create_directories(entry / "phy80211");
        if (interface.kind == Kind::Bridge)
            fs::create_directories(entry / "bridge");
        if (interface.kind == Kind::Bond)
            fs::create_directories(entry / "bonding");
        // A VLAN has no folder to mark it, only the DEVTYPE line in uevent.
        if (interface.kind == Kind::Vlan)
            std::ofstream(entry / "uevent") << "DEVTYPE=vlan\nINTERFACE=" << interface.name << "\nIFINDEX=7\n";
    }

    test::TempFolder root_ { "zel-net" };
};

// One machine and what is expected of it; chosen and prefix are either both set or both empty.
struct ChoiceCase {
    const char* name;
    std::vector<Interface> interfaces;
    std::vector<Route> routes;
    std::optional<std::string> chosen;
    std::optional<std::string> prefix;
};

// Present in many of the machines below, up and with an address, yet no case expects it to be
// chosen.
const Interface loopback { "lo", Kind::Loopback, { "127.0.0.1" } };

// Wi-Fi goes before a wired card; a bridge, bond or VLAN is taken only when it carries the default
// route, and a tunnel not even then. An interface counts only when it is up with a private IPv4
// address. Between equals the lower metric decides, then the name, so eno1 comes before enp3s0.
TEST(LocalNetworkTest, ChoosesWirelessThenWiredNeverVirtualAndBreaksTiesByRouteThenName)
{
    const std::vector<ChoiceCase> cases {
        { "laptop on Wi-Fi", { loopback, { "wlp2s0", Kind::Wireless, { "192.168.1.37" } } }, { { "wlp2s0" } },
            "wlp2s0", "192.168.1" },
        { "desktop on Ethernet beside containers and VMs",
            { loopback, { "docker0", Kind::Virtual, { "172.17.0.1" } }, { "enp3s0", Kind::Wired, { "192.168.1.20" } },
                { "virbr0", Kind::Bridge, { "192.168.122.1" } }, { "veth1a2b", Kind::Virtual, { "172.18.0.1" } } },
            { { "enp3s0", 100 } }, "enp3s0", "192.168.1" },
        { "laptop on a VPN that carries the default route",
            { loopback, { "tun0", Kind::Tunnel, { "10.8.0.2" } }, { "wlp2s0", Kind::Wireless, { "192.168.0.12" } } },
            { { "tun0", 0 }, { "wlp2s0", 600 } }, "wlp2s0", "192.168.0" },
        { "Wi-Fi and Ethernet both up: Wi-Fi",
            { loopback, { "enp3s0", Kind::Wired, { "10.0.0.5" } }, { "wlo1", Kind::Wireless, { "192.168.1.37" } } },
            { { "enp3s0", 100 }, { "wlo1", 600 } }, "wlo1", "192.168.1" },
        { "two Ethernet ports: the default route's",
            { { "eno1", Kind::Wired, { "10.1.1.2" } }, { "enp3s0", Kind::Wired, { "192.168.1.20" } } },
            { { "enp3s0", 100 } }, "enp3s0", "192.168.1" },
        { "two default routes: the lower metric",
            { { "eno1", Kind::Wired, { "10.1.1.2" } }, { "enp3s0", Kind::Wired, { "192.168.1.20" } } },
            { { "eno1", 200 }, { "enp3s0", 100 } }, "enp3s0", "192.168.1" },
        { "two Ethernet ports without routes: by name",
            { { "enp3s0", Kind::Wired, { "192.168.1.20" } }, { "eno1", Kind::Wired, { "10.1.1.2" } } }, {}, "eno1",
            "10.1.1" },
        { "nothing up", { loopback, { "wlp2s0", Kind::Wireless, { "192.168.1.37" }, false } }, {}, std::nullopt,
            std::nullopt },
        { "Wi-Fi up without IPv4: Ethernet",
            { loopback, { "wlp2s0", Kind::Wireless, {} }, { "enp3s0", Kind::Wired, { "192.168.5.3" } } }, {},
            "enp3s0", "192.168.5" },
        { "two addresses on one interface: the last listed",
            { { "wlp2s0", Kind::Wireless, { "192.168.1.37", "192.168.2.5" } } }, {}, "wlp2s0", "192.168.2" },
        { "only loopback and containers", { loopback, { "docker0", Kind::Virtual, { "172.17.0.1" } } }, {},
            std::nullopt, std::nullopt },
        { "desktop whose wired card is a port of br0, which carries the default route",
            { loopback, { "enp3s0", Kind::Wired, {} }, { "br0", Kind::Bridge, { "192.168.1.20" } },
                { "docker0", Kind::Bridge, { "172.17.0.1" } } },
            { { "br0", 100 } }, "br0", "192.168.1" },
        { "a bond carrying the default route", { loopback, { "bond0", Kind::Bond, { "10.0.0.8" } } },
            { { "bond0", 300 } }, "bond0", "10.0.0" },
        { "a VLAN carrying the default route",
            { loopback, { "enp3s0.20", Kind::Vlan, { "192.168.20.4" } }, { "virbr0", Kind::Bridge, { "192.168.122.1" } } },
            { { "enp3s0.20", 100 } }, "enp3s0.20", "192.168.20" },
        { "Wi-Fi before a bridge with the default route",
            { { "br0", Kind::Bridge, { "192.168.1.20" } }, { "wlp2s0", Kind::Wireless, { "192.168.1.37" } } },
            { { "br0", 100 } }, "wlp2s0", "192.168.1" },
        { "bridges, bonds and VLANs without the default route: none",
            { loopback, { "virbr0", Kind::Bridge, { "192.168.122.1" } }, { "bond0", Kind::Bond, { "10.0.0.8" } },
                { "enp3s0.20", Kind::Vlan, { "192.168.20.4" } }, { "veth1a2b", Kind::Virtual, { "172.18.0.1" } },
                { "tap0", Kind::Tunnel, { "10.9.0.1" } } },
            { { "tap0", 0 } }, std::nullopt, std::nullopt },
        { "Wi-Fi with a public address alone: none", { loopback, { "wlp2s0", Kind::Wireless, { "203.0.113.7" } } },
            { { "wlp2s0", 600 } }, std::nullopt, std::nullopt },
        { "Wi-Fi with a public address beside private Ethernet: Ethernet",
            { { "wlp2s0", Kind::Wireless, { "203.0.113.7" } }, { "enp3s0", Kind::Wired, { "192.168.1.20" } } },
            { { "wlp2s0", 600 } }, "enp3s0", "192.168.1" },
        { "a public address listed after a private one: the private one",
            { { "wlp2s0", Kind::Wireless, { "192.168.1.37", "198.51.100.4" } } }, {}, "wlp2s0", "192.168.1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine fake(c.interfaces, c.routes);
        auto chosen = LocalNetwork::chooseInterface(fake.machine);
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(chosen ? LocalNetwork::prefixOf(fake.machine, *chosen) : std::nullopt, c.prefix);
    }
}

TEST(LocalNetworkTest, OnlyPrivateAddressesAreScannedAndLoopbackOnlyWhenNamed)
{
    struct AddressCase {
        std::string address;
        std::optional<std::string> prefix;
    };
    // The ranges are tested on both sides of their edges: 172.16 and 172.31 are in, 172.15 and
    // 172.32 are out.
    const AddressCase cases[] = {
        { "10.0.0.5", "10.0.0" },
        { "10.255.255.254", "10.255.255" },
        { "172.16.0.5", "172.16.0" },
        { "172.31.255.1", "172.31.255" },
        { "192.168.0.1", "192.168.0" },
        // Carrier-grade NAT space is the provider's, and no robot page there
        // could be trusted.
        { "100.64.0.1", std::nullopt },
        { "100.127.255.1", std::nullopt },
        { "172.15.255.1", std::nullopt },
        { "172.32.0.1", std::nullopt },
        { "192.169.0.1", std::nullopt },
        { "100.63.255.1", std::nullopt },
        { "100.128.0.1", std::nullopt },
        { "169.254.10.20", std::nullopt },
        { "203.0.113.7", std::nullopt },
        { "8.8.8.8", std::nullopt },
        { "11.0.0.1", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // A lone Wi-Fi card that is up and has the default route, so only its address can rule it
        // out. Both calls must agree: prefixOf refuses a public address even though it is given
        // the interface's name.
        FakeMachine fake({ { "wlp2s0", Kind::Wireless, { c.address } } }, { { "wlp2s0", 600 } });
        EXPECT_EQ(LocalNetwork::chooseInterface(fake.machine), c.prefix ? std::optional<std::string>("wlp2s0") : std::nullopt);
        EXPECT_EQ(LocalNetwork::prefixOf(fake.machine, "wlp2s0"), c.prefix);
    }

    // Named outright, loopback is the demo's and the tests' own network; a
    // public address is scanned by no name.
    FakeMachine demo({ { "lo", Kind::Loopback, { "127.0.0.1" } }, { "wlp2s0", Kind::Wireless, { "203.0.113.7" } } }, {});
    // The choice passes over both interfaces, lo for its kind and wlp2s0 for its public address,
    // while prefixOf accepts lo because the caller named it.
    EXPECT_EQ(LocalNetwork::chooseInterface(demo.machine), std::nullopt);
    EXPECT_EQ(LocalNetwork::prefixOf(demo.machine, "lo"), "127.0.0");
    EXPECT_EQ(LocalNetwork::prefixOf(demo.machine, "wlp2s0"), std::nullopt);
    ASSERT_EQ(::setenv("ZEL_WIFI_INTERFACE", "lo", 1), 0);
    EXPECT_EQ(LocalNetwork::prefix(demo.machine), "127.0.0");
    ASSERT_EQ(::setenv("ZEL_WIFI_INTERFACE", "wlp2s0", 1), 0);
    EXPECT_EQ(LocalNetwork::prefix(demo.machine), std::nullopt);
    // The variable belongs to the whole process; left set, it would steer the tests that run after
    // this one.
    ASSERT_EQ(::unsetenv("ZEL_WIFI_INTERFACE"), 0);

    // The private demo network's loopback: its robots' /24 is listed last.
    FakeMachine privateDemo(
        { { "lo", Kind::Loopback, { "127.0.0.1", "192.168.4.1", "10.77.0.37", "10.77.0.9", "10.77.0.10" } } }, {});
    EXPECT_EQ(LocalNetwork::prefixOf(privateDemo.machine, "lo"), "10.77.0");
}

TEST(LocalNetworkTest, TheEnvironmentOverridesTheBuildSettingWhichOverridesTheChoice)
{
    // Left to itself the choice would be wlp2s0, since enx0 is Virtual; a prefix of 10.9.9 can
    // therefore come only from the override.
    FakeMachine fake({ { "wlp2s0", Kind::Wireless, { "192.168.1.37" } }, { "enx0", Kind::Virtual, { "10.9.9.9" } } }, {});
    // The last argument replaces a value already in the environment, so the result does not depend
    // on how the tests were started.
    ASSERT_EQ(::setenv("ZEL_WIFI_INTERFACE", "enx0", 1), 0);
    EXPECT_EQ(LocalNetwork::overrideInterface(), "enx0");
    EXPECT_EQ(LocalNetwork::prefix(fake.machine), "10.9.9") << "named, it is used whatever it is";
    // Set but empty names nothing.
    ASSERT_EQ(::setenv("ZEL_WIFI_INTERFACE", "", 1), 0);
    // What follows an empty variable depends on the build. Without a build setting the choice runs
    // and finds wlp2s0; with one, that name is used, and the prefix is left unchecked because the
    // fake machine may have no such interface.
    if (build::wifiInterface.empty()) {
        EXPECT_EQ(LocalNetwork::overrideInterface(), std::nullopt);
        EXPECT_EQ(LocalNetwork::prefix(fake.machine), "192.168.1");
    } else {
        EXPECT_EQ(LocalNetwork::overrideInterface(), std::string(build::wifiInterface));
    }
    ASSERT_EQ(::unsetenv("ZEL_WIFI_INTERFACE"), 0);
}

}
