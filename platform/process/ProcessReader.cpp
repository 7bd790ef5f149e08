#include "ProcessReader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

namespace platform {

namespace {

// The number of a "Key:   N kB" line of a /proc file, or -1.
long fieldKiB(const std::string& file, std::string_view key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(key))
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    }
    return -1;
}

std::string procFolder(pid_t pid)
{
    return "/proc/" + std::to_string(pid);
}

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool accessible = false;
    std::string path;
};

// A line of /proc/<pid>/maps: "start-end perms offset dev inode path".
Mapping parseMapping(const std::string& line)
{
    Mapping mapping;
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode;
    fields >> range >> perms >> offset >> device >> inode;
    auto dash = range.find('-');
    mapping.start = std::strtoull(range.c_str(), nullptr, 16);
    mapping.end = std::strtoull(range.c_str() + dash + 1, nullptr, 16);
    // A mapping no one may read, write or run (a reservation, a guard) has
    // no pages; WebKit reserves large address ranges so, not worth walking.
    mapping.accessible = perms.find_first_of("rwx") != std::string::npos;
    std::getline(fields >> std::ws, mapping.path);
    return mapping;
}

// pagemap's bits: present, swapped, file page or shared anonymous page, and
// the frame number (or swap type and offset) below them.
constexpr std::uint64_t pagePresent = 1ull << 63;
constexpr std::uint64_t pageSwapped = 1ull << 62;
constexpr std::uint64_t pageShared = 1ull << 61;
constexpr std::uint64_t pageFrameBits = (1ull << 55) - 1;

// Adds the resident and swapped pages of one mapping; false when a present
// page hides its frame (no right to see frames).
bool addPages(int pagemap, const Mapping& mapping, std::vector<MappedPage>& pages)
{
    static const std::uintptr_t pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::vector<std::uint64_t> entries(8192);
    for (std::uintptr_t page = mapping.start / pageSize; page < mapping.end / pageSize;) {
        std::size_t wanted = std::min<std::uintptr_t>(entries.size(), mapping.end / pageSize - page);
        ssize_t got = ::pread(pagemap, entries.data(), wanted * sizeof(std::uint64_t),
                              static_cast<off_t>(page * sizeof(std::uint64_t)));
        if (got <= 0)
            return true;
        std::size_t count = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t entry = entries[i];
            if (entry & pagePresent) {
                if ((entry & pageFrameBits) == 0)
                    return false;
                pages.push_back({ entry & pageFrameBits, (entry & pageShared) != 0 });
            } else if (entry & pageSwapped) {
                pages.push_back({ pagePresent | (entry & pageFrameBits), (entry & pageShared) != 0 });
            }
        }
        page += count;
    }
    return true;
}

}

long residentKiB()
{
    return fieldKiB("/proc/self/status", "VmRSS:");
}

long peakResidentKiB()
{
    return fieldKiB("/proc/self/status", "VmHWM:");
}

bool resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    // 5: reset the peak resident set size.
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

long residentKiB(pid_t pid)
{
    return std::max(0L, fieldKiB(procFolder(pid) + "/status", "VmRSS:"));
}

long proportionalKiB(pid_t pid)
{
    return std::max(0L, fieldKiB(procFolder(pid) + "/smaps_rollup", "Pss:"));
}

bool isMapped(std::string_view pathPart)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(pathPart) != std::string::npos)
            return true;
    }
    return false;
}

std::vector<TreeProcess> processTree(pid_t root)
{
    std::multimap<pid_t, TreeProcess> children;
    std::string rootName;
    for (auto& entry : std::filesystem::directory_iterator("/proc")) {
        pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto open = text.find('(');
        auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::string name = text.substr(open + 1, close - open - 1);
        std::istringstream rest(text.substr(close + 2));
        char state;
        pid_t parent;
        rest >> state >> parent;
        if (pid == root)
            rootName = name;
        children.emplace(parent, TreeProcess { pid, std::move(name) });
    }
    std::vector<TreeProcess> tree { { root, rootName } };
    for (std::size_t i = 0; i < tree.size(); ++i) {
        auto [from, to] = children.equal_range(tree[i].pid);
        for (auto it = from; it != to; ++it)
            tree.push_back(it->second);
    }
    return tree;
}

std::optional<std::vector<MappedPage>> mappedPages(pid_t pid, std::string_view pathPart)
{
    std::vector<MappedPage> pages;
    std::ifstream maps(procFolder(pid) + "/maps");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pagemap(
        std::fopen((procFolder(pid) + "/pagemap").c_str(), "rbe"), std::fclose);
    if (!maps || !pagemap)
        return pages;
    std::string line;
    while (std::getline(maps, line)) {
        Mapping mapping = parseMapping(line);
        if (!mapping.accessible || mapping.path.find(pathPart) == std::string::npos)
            continue;
        if (!addPages(::fileno(pagemap.get()), mapping, pages))
            return std::nullopt;
    }
    return pages;
}

std::optional<long> distinctPagesKiB(const std::vector<pid_t>& processes, std::string_view pathPart)
{
    // A sorted list rather than a hash set: the reader's own memory counts
    // in the figure when it reads its own process.
    std::vector<unsigned long long> places;
    for (pid_t pid : processes) {
        auto pages = mappedPages(pid, pathPart);
        if (!pages)
            return std::nullopt;
        for (const auto& page : *pages)
            places.push_back(page.where);
    }
    std::sort(places.begin(), places.end());
    auto distinct = std::unique(places.begin(), places.end()) - places.begin();
    return static_cast<long>(distinct * (::sysconf(_SC_PAGESIZE) / 1024));
}

}
