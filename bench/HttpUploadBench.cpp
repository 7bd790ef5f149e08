// Upload of a large in-memory image through HttpSession::upload to a loopback
// sink (a server in a child process that reads and discards), against
// `curl --data-binary @file` on the same sink, measured in the same run,
// alternating rounds so that a busy machine hurts both alike.
//   - Throughput: the image size over the time from upload() to the
//     completion; for curl, over its own time_total (connect to end, process
//     start and file reading left out). Goal: at least 0.8 of curl's.
//   - Peak resident memory above the image itself during an upload (the
//     peak is reset before each round). Goal: under 10% of the image, which
//     holds only if the body is never copied.
//
//   HttpUploadBench [--size-mib N] [--rounds N]
#include "NetBenchPeers.h"

#include "platform/net/HttpSession.h"
#include "platform/process/ProcessReader.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Fills the image with xorshift output from a fixed seed, so every run sends the same bytes. The
// pointer is to const data because one buffer is shared by all the rounds and by the file given to
// curl.
std::shared_ptr<const std::vector<std::uint8_t>> makeImage(std::size_t size)
{
    auto image = std::make_shared<std::vector<std::uint8_t>>(size);
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    // Writes whole 8-byte words only: a size of 20 would fill bytes 0 to 15 and leave the last 4
    // zero. Sizes here are whole MiB, so nothing is left over.
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(image->data() + i, &state, 8);
    }
    return image;
}

struct Upload {
    double seconds = 0;
    long overheadBytes = 0;
    bool ok = false;
};

// Blocks until the upload completes. Each call makes its own session before the clock starts, so
// no connection carries over from an earlier round.
Upload uploadOnce(const std::string& url, const std::shared_ptr<const std::vector<std::uint8_t>>& image, int sendBuffer)
{
    platform::HttpSession::Configuration configuration;
    configuration.name = "upload";
    configuration.requestTimeout = std::chrono::seconds(120);
    configuration.sendBufferBytes = sendBuffer;
    platform::HttpSession session(configuration);

    std::mutex mutex;
    std::condition_variable finished;
    std::optional<platform::HttpResult> outcome;
    platform::HttpRequest request;
    request.url = url;
    request.headers = { { "Content-Type", "application/octet-stream" } };

    // The reset must come before the upload and the baseline after the image exists: the image is
    // then already counted in `before`, and the difference is what the upload adds. With 70 MiB
    // before and a peak of 72 MiB the overhead is 2 MiB; one full copy of a 64 MiB body would add
    // about 64 MiB.
    if (!platform::resetPeakResident())
        std::printf("(the peak cannot be reset here: the memory figure is an upper bound)\n");
    long before = platform::residentKiB() * 1024;
    auto started = Clock::now();
    // The completion writes to this function's locals by reference, so the function must not
    // return before it has run. It notifies while holding the mutex, so the waiter cannot wake,
    // return and destroy `finished` during the call.
    session.upload(std::move(request), image, [&](platform::HttpResult result) {
        std::lock_guard lock(mutex);
        outcome = std::move(result);
        finished.notify_one();
    });
    std::unique_lock lock(mutex);
    // The predicate also covers a completion that ran before this wait began.
    finished.wait(lock, [&] { return outcome.has_value(); });
    Upload upload;
    upload.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    upload.overheadBytes = platform::peakResidentKiB() * 1024 - before;
    upload.ok = outcome->status == 200 && !outcome->error;
    return upload;
}

// curl's own transfer time, or a negative value when it failed.
double curlOnce(const std::string& url, const std::string& file)
{
    // The response body is discarded so that the pipe carries just the two numbers, such as "0.064
    // 200".
    std::string command = "curl -s -o /dev/null -w '%{time_total} %{http_code}' --data-binary @" + file + " " + url;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    double seconds = -1;
    int status = 0;
    // A refused connection prints status 000, read as 0, and so counts as a failure even though
    // both numbers were parsed.
    if (std::fscanf(pipe, "%lf %d", &seconds, &status) != 2 || status != 200)
        seconds = -1;
    // Reached after a bad parse too, since pclose also has to reap the child.
    if (pclose(pipe) != 0)
        return -1;
    return seconds;
}

// Takes a copy, so the caller's order survives the sort. The list must not be empty; with an even
// count the upper middle value is taken: 1, 2, 3, 4 gives 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}

int main(int argc, char** argv)
{
    std::size_t sizeMiB = 64;
    int rounds = 5;
    // Options are read in pairs: an unknown pair is skipped, and a last option without a value is
    // ignored. Zero or non-numeric values become 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size-mib"))
            sizeMiB = static_cast<std::size_t>(std::max(1, std::atoi(argv[i + 1])));
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    const std::size_t size = sizeMiB << 20;

    auto listeners = netbench::listenOn({ "127.0.0.1" });
    std::string url = "http://127.0.0.1:" + std::to_string(listeners[0].port) + "/api/ota";
    // The child process is started before the first session, while this process has no session
    // threads yet.
    auto sink = netbench::ChildServer::sink(listeners[0]);

    auto image = makeImage(size);
    // A writable array, because mkstemp replaces the X's in place; curl and unlink then use the
    // resulting name.
    char path[] = "/tmp/upload-bench-XXXXXX";
    int fd = mkstemp(path);
    // The file is written with a single call and a short count is a failure, so the size must stay
    // within what one write can transfer.
    if (fd < 0 || write(fd, image->data(), size) != static_cast<ssize_t>(size)) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    close(fd);
    bool haveCurl = std::system("command -v curl >/dev/null 2>&1") == 0;
    if (!haveCurl)
        std::printf("curl is not installed (apt-get install -y curl): measuring this session alone\n");

    const double mib = static_cast<double>(size) / (1 << 20);
    std::vector<double> curlRates;
    std::vector<double> ourRates;
    std::vector<double> smallBufferRates;
    long worstOverhead = 0;
    bool failed = false;
    for (int i = 0; i < rounds && !failed; ++i) {
        if (haveCurl) {
            double seconds = curlOnce(url, path);
            // Zero is refused along with the negative failure value, as the time is a divisor
            // below.
            if (seconds <= 0) {
                std::fprintf(stderr, "curl failed\n");
                failed = true;
                break;
            }
            curlRates.push_back(mib / seconds);
        }
        // The run with 0 is the one compared with curl. The 64 KiB run is reported separately, but
        // its memory still counts towards the worst overhead.
        for (int sendBuffer : { 0, 64 * 1024 }) {
            Upload upload = uploadOnce(url, image, sendBuffer);
            if (!upload.ok) {
                std::fprintf(stderr, "upload failed\n");
                failed = true;
                break;
            }
            (sendBuffer ? smallBufferRates : ourRates).push_back(mib / upload.seconds);
            worstOverhead = std::max(worstOverhead, upload.overheadBytes);
            std::printf("round %d: session%s %.0f MiB/s, peak RSS +%.2f MiB%s\n", i + 1,
                sendBuffer ? " (SO_SNDBUF 64 KiB)" : "", mib / upload.seconds, upload.overheadBytes / 1048576.0,
                haveCurl && !sendBuffer ? (", curl " + std::to_string(static_cast<int>(curlRates.back())) + " MiB/s").c_str() : "");
        }
    }
    // Comes before the failure check so that the file is removed on both paths.
    unlink(path);
    if (failed)
        return 1;

    // Without a failure each list holds one rate per round, at least one, so the maximum exists.
    // The goal compares best rounds, not medians: 900 against curl's 1000 MiB/s gives 0.90 and is
    // met.
    double ours = *std::max_element(ourRates.begin(), ourRates.end());
    std::printf("\nimage %zu MiB, %d rounds\n", sizeMiB, rounds);
    std::printf("session:                  best %.0f MiB/s, median %.0f MiB/s\n", ours, median(ourRates));
    std::printf("session, SO_SNDBUF 64 KiB: best %.0f MiB/s, median %.0f MiB/s\n",
        *std::max_element(smallBufferRates.begin(), smallBufferRates.end()), median(smallBufferRates));
    if (haveCurl) {
        double theirs = *std::max_element(curlRates.begin(), curlRates.end());
        std::printf("curl --data-binary:       best %.0f MiB/s, median %.0f MiB/s\n", theirs, median(curlRates));
        std::printf("throughput ratio (best): %.2f (goal: at least 0.8: %s)\n", ours / theirs, ours / theirs >= 0.8 ? "met" : "NOT met");
    }
    // Uses the worst round of either buffer setting: 3.2 MiB over a 64 MiB image is 5.0%.
    double share = static_cast<double>(worstOverhead) / static_cast<double>(size);
    std::printf("peak RSS above the image: %.2f MiB = %.1f%% of it (goal: under 10%%: %s)\n", worstOverhead / 1048576.0,
        share * 100, share < 0.1 ? "met" : "NOT met");
    // The exit status says only that the measurements ran; a missed goal shows in the printed text
    // alone.
    return 0;
}
