#include "ProcessReader.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

}
