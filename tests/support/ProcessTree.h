#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test {

struct TreeProcess {
    pid_t pid;
    // As /proc/<pid>/stat gives it: at most 15 characters.
    std::string name;
};

// A process and all its descendants now (WebKit's web and network processes
// and their sandbox helpers among them), by the parent ids in /proc; the
// root first.
std::vector<TreeProcess> processTree(pid_t root);

}
