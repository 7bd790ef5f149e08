/*
 * Takes one pass over /proc to index processes by their parent id, then walks that index from the
 * root to list its descendants level by level. The root is listed even when /proc has no entry for
 * it, with an empty name.
 */
#include "ProcessTree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace test {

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
        // A process name may itself contain parentheses, so the last one ends it; the state and
        // parent id follow after a space.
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
    // The list grows while it is walked, so it is indexed rather than iterated.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        auto [from, to] = children.equal_range(tree[i].pid);
        for (auto it = from; it != to; ++it)
            tree.push_back(it->second);
    }
    return tree;
}

}
