#include "LocalNetwork.h"

#include "Common/RobotAddress.h"

#include "BuildSettings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ifaddrs.h>
#include <map>
#include <memory>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sstream>
#include <tuple>

namespace {

enum class Kind { Wireless, Wired, Other };

bool present(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string firstLine(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

bool hasLine(const std::filesystem::path& path, std::string_view wanted)
{
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (line == wanted)
            return true;
    }
    return false;
}

// A bridge, a bond or a VLAN: an interface made over others, with no device
// of its own.
bool isMadeOverOthers(const std::filesystem::path& entry)
{
    return present(entry / "bridge") || present(entry / "bonding") || hasLine(entry / "uevent", "DEVTYPE=vlan");
}

Kind kindOf(const std::filesystem::path& entry, bool defaultRoute)
{
    if (present(entry / "wireless") || present(entry / "phy80211"))
        return Kind::Wireless;
    // Carrying the default route, it is the home network seen through it (a
    // desktop whose wired card is a port of br0 or of a bond, or sits on a
    // VLAN); without it, it is a container's or a virtual machine's network
    // (docker0, virbr0). Its ports are not where the addresses live.
    if (isMadeOverOthers(entry))
        return defaultRoute ? Kind::Wired : Kind::Other;
    // A tunnel has no device of its own.
    if (present(entry / "device") && firstLine(entry / "type") == std::to_string(ARPHRD_ETHER))
        return Kind::Wired;
    return Kind::Other;
}

// A home network's address, or loopback's, which only an override names (the
// demo's and the tests' own network). A public address's /24 is strangers'.
std::optional<RobotAddress> scannableAddress(const std::string& ipv4)
{
    auto address = RobotAddress::read(ipv4);
    if (address && (address->isPrivate() || address->isLoopback()))
        return address;
    return std::nullopt;
}

// Interfaces with an IPv4 default route, by their lowest metric.
std::map<std::string, long> defaultRoutes(const std::string& table)
{
    std::map<std::string, long> routes;
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, mask;
        unsigned flags = 0, references = 0, use = 0;
        long metric = 0;
        fields >> name >> destination >> gateway >> std::hex >> flags >> std::dec >> references >> use >> metric >> mask;
        constexpr unsigned routeUp = 0x1;
        if (!fields || destination != "00000000" || mask != "00000000" || !(flags & routeUp))
            continue;
        auto [found, added] = routes.emplace(name, metric);
        if (!added)
            found->second = std::min(found->second, metric);
    }
    return routes;
}

}

LocalNetwork::Machine LocalNetwork::Machine::current()
{
    Machine machine;
    machine.interfaces = "/sys/class/net";
    std::ifstream routes("/proc/net/route");
    machine.routes.assign(std::istreambuf_iterator<char>(routes), std::istreambuf_iterator<char>());

    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return machine;
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, freeifaddrs);
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char host[NI_MAXHOST] = {};
        if (getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        bool up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
        machine.addresses.push_back({ entry->ifa_name, host, up });
    }
    return machine;
}

std::optional<std::string> LocalNetwork::overrideInterface()
{
    if (const char* named = std::getenv("ZEL_WIFI_INTERFACE"); named && *named)
        return named;
    if (!build::wifiInterface.empty())
        return std::string(build::wifiInterface);
    return std::nullopt;
}

std::optional<std::string> LocalNetwork::chooseInterface(const Machine& machine)
{
    struct Candidate {
        Kind kind;
        bool defaultRoute;
        long metric;
        std::string name;

        auto key() const { return std::tuple(kind, !defaultRoute, metric, name); }
    };
    auto routes = defaultRoutes(machine.routes);
    std::optional<Candidate> best;
    for (const auto& address : machine.addresses) {
        if (!address.up || address.interface.empty() || address.interface.find('/') != std::string::npos
            || !scannableAddress(address.ipv4))
            continue;
        auto route = routes.find(address.interface);
        bool defaultRoute = route != routes.end();
        Kind kind = kindOf(machine.interfaces / address.interface, defaultRoute);
        if (kind == Kind::Other)
            continue;
        Candidate candidate { kind, defaultRoute, defaultRoute ? route->second : 0, address.interface };
        if (!best || candidate.key() < best->key())
            best = std::move(candidate);
    }
    if (!best)
        return std::nullopt;
    return best->name;
}

std::optional<std::string> LocalNetwork::prefixOf(const Machine& machine, std::string_view interface)
{
    std::optional<std::string> prefix;
    for (const auto& address : machine.addresses) {
        if (address.interface != interface)
            continue;
        if (auto scannable = scannableAddress(address.ipv4)) {
            const auto& parts = scannable->parts();
            prefix = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
        }
    }
    return prefix;
}

std::optional<std::string> LocalNetwork::prefix(const Machine& machine)
{
    auto interface = overrideInterface();
    if (!interface)
        interface = chooseInterface(machine);
    if (!interface)
        return std::nullopt;
    return prefixOf(machine, *interface);
}
