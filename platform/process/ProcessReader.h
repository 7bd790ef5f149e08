#pragma once

// What the kernel says of a process, from /proc: its memory, the files it
// maps, its descendants. The app's start-up report (ZEL_REPORT_FIRST_FRAME),
// the tests and the benchmarks all read these, and the product may not link
// test support, so the readers live here, in the lowest layer, once. Nothing
// of the app's behaviour depends on them.

#include <sys/types.h>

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

}
