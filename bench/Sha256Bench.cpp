// SHA-256 throughput of platform::Sha256 against `openssl dgst -sha256` on the
// same file, measured in the same run. Both read the file from the page cache
// and hash it; the best of several alternating rounds counts for each, so a
// busy neighbour on the machine hurts both alike.
//
//   Sha256Bench [file] [--size-mib N] [--rounds N]
//
// Without a file, a file of N MiB (default 256) of pseudo-random bytes is
// made in the temporary folder and removed afterwards.
#include "platform/crypto/Sha256.h"
#include "platform/store/FileDescriptor.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using platform::FileDescriptor;

bool makeFile(const std::filesystem::path& path, std::uint64_t bytes)
{
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return false;
    std::vector<std::uint64_t> block(1 << 17); // 1 MiB
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    for (std::uint64_t written = 0; written < bytes;) {
        for (auto& word : block) {
            // xorshift64: incompressible enough, and fast to make.
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        size_t chunk = static_cast<size_t>(std::min<std::uint64_t>(bytes - written, block.size() * 8));
        if (::write(fd.get(), block.data(), chunk) != static_cast<ssize_t>(chunk))
            return false;
        written += chunk;
    }
    return true;
}

// Hashes the file as the app hashes a stream: read in pieces, update, finish.
std::string hashFile(const std::filesystem::path& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return {};
    std::vector<std::uint8_t> buffer(1 << 20);
    platform::Sha256 hasher;
    for (;;) {
        ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
        if (count < 0)
            return {};
        if (count == 0) {
            auto hash = hasher.finish();
            return hash ? std::move(hash).value() : std::string();
        }
        hasher.update(std::span<const std::uint8_t>(buffer.data(), static_cast<size_t>(count)));
    }
}

std::string sha256Of(std::span<const std::uint8_t> bytes)
{
    auto hash = platform::Sha256::hex(bytes);
    return hash ? std::move(hash).value() : std::string();
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    size_t done = 0;
    while (fd.get() >= 0 && done < bytes.size()) {
        ssize_t count = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (count <= 0)
            break;
        done += static_cast<size_t>(count);
    }
    bytes.resize(done);
    return bytes;
}

// Runs `openssl dgst -sha256 <file>` and returns the hash it prints.
std::string opensslHash(const std::filesystem::path& path)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    FileDescriptor readEnd(fds[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string program = "openssl", command = "dgst", algorithm = "-sha256", file = path.string();
    char* argv[] = {program.data(), command.data(), algorithm.data(), file.data(), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0)
        return {};
    std::string output;
    char chunk[256];
    for (ssize_t count; (count = ::read(readEnd.get(), chunk, sizeof chunk)) > 0;)
        output.append(chunk, static_cast<size_t>(count));
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    // "SHA2-256(<file>)= <hex>\n"
    auto equals = output.rfind("= ");
    if (equals == std::string::npos)
        return {};
    std::string hex = output.substr(equals + 2);
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r'))
        hex.pop_back();
    return hex;
}

// Times one run of `work` and keeps the shortest time seen in `best`.
template <typename Work>
void timeRun(double& best, Work work)
{
    auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
}

}

int main(int argc, char** argv)
{
    std::filesystem::path file;
    std::uint64_t sizeMiB = 256;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--size-mib" && i + 1 < argc)
            sizeMiB = std::strtoull(argv[++i], nullptr, 10);
        else if (argument == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!argument.empty() && argument[0] != '-')
            file = argument;
        else {
            std::fprintf(stderr, "usage: %s [file] [--size-mib N] [--rounds N]\n", argv[0]);
            return 64;
        }
    }
    bool madeFile = false;
    if (file.empty()) {
        file = std::filesystem::temp_directory_path() / ("zel-sha256-bench-" + std::to_string(::getpid()) + ".bin");
        if (!makeFile(file, sizeMiB << 20)) {
            std::fprintf(stderr, "could not write %s\n", file.c_str());
            return 1;
        }
        madeFile = true;
    }
    const double mib = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);

    // One untimed pass of each puts the file in the page cache and checks
    // that both hash the same bytes to the same text.
    std::string ours = hashFile(file);
    std::string theirs = opensslHash(file);
    std::vector<std::uint8_t> inMemory = readFile(file);
    int status = 0;
    if (ours.size() != 64 || ours != theirs || sha256Of(inMemory) != ours) {
        std::fprintf(stderr, "hashes differ: ours %s, openssl %s\n", ours.c_str(), theirs.c_str());
        status = 1;
    } else {
        double bestOurs = 1e300, bestOpenssl = 1e300, bestOneShot = 1e300;
        for (int round = 0; round < rounds; ++round) {
            timeRun(bestOpenssl, [&] { theirs = opensslHash(file); });
            timeRun(bestOurs, [&] { ours = hashFile(file); });
            timeRun(bestOneShot, [&] { (void)platform::Sha256::hex(inMemory); });
        }
        std::printf("file: %s (%.0f MiB), best of %d rounds, sha256 %s\n", file.c_str(), mib, rounds, ours.c_str());
        std::printf("openssl dgst -sha256 (process, reads file):   %8.1f MiB/s\n", mib / bestOpenssl);
        std::printf("platform::Sha256 stream (reads file):         %8.1f MiB/s\n", mib / bestOurs);
        std::printf("platform::Sha256::hex (bytes in memory):      %8.1f MiB/s\n", mib / bestOneShot);
        double ratio = bestOpenssl / bestOurs;
        std::printf("ratio stream / openssl: %.3f (goal >= 0.9: %s)\n", ratio, ratio >= 0.9 ? "met" : "NOT met");
    }
    if (madeFile)
        std::filesystem::remove(file);
    return status;
}
