// How long one settings write holds its caller, which is the main thread in
// the app (setInteger), beside how long the write takes to reach the disk
// (flush: new file, fsync, rename, folder fsync), on the disk that holds the
// folder, alone and while another writer keeps the same disk busy with large
// flushed writes, as a browser or a package manager does. A frame lasts
// 16.7 ms.
//
//   SettingsWriteBench [folder] [--writes N]
//
// The folder defaults to the user's config folder's parent disk
// ($XDG_CONFIG_HOME or ~/.config); a fresh subfolder is made and removed.
#include "platform/store/FileDescriptor.h"
#include "platform/store/SettingsStore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median;
    double p99;
    double worst;
};

double millisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Figures figures(std::vector<double> millis)
{
    std::sort(millis.begin(), millis.end());
    return { millis[millis.size() / 2], millis[millis.size() * 99 / 100], millis.back() };
}

// The time of each call, and of each write to the disk after it.
std::pair<Figures, Figures> measure(const std::filesystem::path& folder, int writes)
{
    platform::SettingsStore store(folder / "settings.json");
    std::vector<double> calls, disk;
    for (int i = 0; i < writes; ++i) {
        auto start = Clock::now();
        store.setInteger("tab", i % 3);
        calls.push_back(millisSince(start));
        start = Clock::now();
        (void)store.flush();
        disk.push_back(millisSince(start));
    }
    return { figures(calls), figures(disk) };
}

// Writes 8 MiB at a time and flushes it, until told to stop.
void keepDiskBusy(const std::filesystem::path& file, const std::atomic<bool>& stop)
{
    platform::FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    std::vector<char> block(8 << 20, 'b');
    while (!stop) {
        if (::pwrite(fd.get(), block.data(), block.size(), 0) < 0 || ::fsync(fd.get()) != 0)
            return;
    }
}

void print(const char* disk, const std::pair<Figures, Figures>& measured)
{
    for (auto [what, figures] : { std::pair { "caller waits", measured.first }, { "write to disk", measured.second } }) {
        std::printf("%-12s %-14s median %7.3f ms   p99 %7.3f ms   worst %7.3f ms\n", disk, what, figures.median,
            figures.p99, figures.worst);
    }
}

}

int main(int argc, char** argv)
{
    std::filesystem::path base = platform::SettingsStore::defaultPath().parent_path().parent_path();
    int writes = 200;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--writes" && i + 1 < argc)
            writes = std::max(1, std::atoi(argv[++i]));
        else
            base = argument;
    }
    std::filesystem::create_directories(base);
    std::string pattern = (base / "zel-settings-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::filesystem::path folder = pattern;
    std::printf("settings writes in %s, %d each\n", folder.c_str(), writes);
    print("idle disk", measure(folder, writes));
    std::atomic<bool> stop = false;
    std::thread busy(keepDiskBusy, folder / "busy.bin", std::cref(stop));
    print("busy disk", measure(folder, writes));
    stop = true;
    busy.join();
    std::filesystem::remove_all(folder);
    return 0;
}
