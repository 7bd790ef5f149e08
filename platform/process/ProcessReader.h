#pragma once

// What the kernel says of a process, from /proc: its memory, the files it
// maps, its descendants. The app's start-up report (ZEL_REPORT_FIRST_FRAME),
// the tests and the benchmarks all read these, and the product may not link
// test support, so the readers live here, in the lowest layer, once. Nothing
// of the app's behaviour depends on them.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// This process's resident memory now and its peak since it started or since
// resetPeakResident(), in KiB (VmRSS and VmHWM); -1 when /proc cannot say.
long residentKiB();
long peakResidentKiB();
// Starts the peak over from the resident memory now; false when the kernel
// refused.
bool resetPeakResident();

// The resident memory and the proportional set size (each shared page split
// among every process on the machine that maps it) of another process, in
// KiB; 0 for a process that is gone.
long residentKiB(pid_t pid);
long proportionalKiB(pid_t pid);

// Whether a file whose path contains `pathPart` ("/libcurl.so") is mapped
// into this process now.
bool isMapped(std::string_view pathPart);

struct TreeProcess {
    pid_t pid;
    // As /proc/<pid>/stat gives it: at most 15 characters.
    std::string name;
};

// A process and all its descendants now (WebKit's web and network processes
// and their sandbox helpers among them), by the parent ids in /proc; the
// root first.
std::vector<TreeProcess> processTree(pid_t root);

// One page of a process's memory as /proc/<pid>/pagemap gives it.
struct MappedPage {
    // The physical frame of a resident page, or the swap entry of a swapped
    // one (then with the top bit set): the same for every process that
    // shares the page.
    unsigned long long where;
    // A page of a file's page cache (or anonymous memory shared between
    // processes), rather than a private copy of this process.
    bool shared;
};

// The resident and swapped pages of the mappings of `pid` whose path
// contains `pathPart` (all mappings when it is empty). Physical frames are
// shown only to root: none without that right (nor for a process that is
// gone).
std::optional<std::vector<MappedPage>> mappedPages(pid_t pid, std::string_view pathPart = {});

// The memory the processes hold between them, in KiB: each physical page
// (or swapped page) counted once however many of them map it, and in full
// however many other processes of the machine map it too. Unlike summed
// PSS it does not move with what else runs; unlike summed RSS it does not
// count a shared library once per process. Of the mappings whose path
// contains `pathPart` only, when it is given. None without root.
std::optional<long> distinctPagesKiB(const std::vector<pid_t>& processes, std::string_view pathPart = {});

}
