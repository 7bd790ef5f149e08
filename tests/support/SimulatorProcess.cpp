/*
 * Starts a program with its stdout on a pipe and follows it from a reader thread that splits the
 * output into lines. The mutex guards the lines and the end-of-output flag, and the condition
 * variable wakes callers waiting for a line. Stopping signals the process, waits on its pidfd and
 * reaps it once, keeping the exit code for later calls. The free functions at the end pick words
 * and key=value pairs out of such lines.
 */
#include "SimulatorProcess.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

std::string robotSimPath()
{
    return ROBOT_SIM_PATH;
}

std::string serviceSimPath()
{
    return SERVICE_SIM_PATH;
}

std::string toolsCertDir()
{
    return ZEL_TOOLS_CERT_DIR;
}

std::string freshLoopbackAddress()
{
    static std::atomic<int> counter { 0 };
    int number = counter.fetch_add(1);
    int pid = static_cast<int>(::getpid());
    // The process id picks the second and third numbers, the counter the last.
    return "127." + std::to_string(100 + pid % 100) + "." + std::to_string(1 + pid / 100 % 250) + "."
        + std::to_string(1 + number % 250);
}

SimulatorProcess::SimulatorProcess(const std::string& program, const std::vector<std::string>& arguments,
    std::chrono::milliseconds readyTimeout)
{
    // The argument array points into these strings, so they must stay unchanged until the exec.
    // Both are built before the fork because allocating memory in the child would not be
    // async-signal-safe.
    std::vector<std::string> words { program };
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipe[2];
    // Close-on-exec keeps the pipe out of other programs the test starts; the copy dup2 makes on
    // stdout lacks the flag and survives the exec.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return;
    int nullInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Taken before the fork so the child can notice a parent that died before the death signal was
    // set up.
    pid_t parent = ::getpid();

    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec. The child dies
        // with the test even when the test crashes before its destructors run.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(pipe[1], STDOUT_FILENO);
        if (nullInput >= 0)
            ::dup2(nullInput, STDIN_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    if (nullInput >= 0)
        ::close(nullInput);
    if (pid_ < 0) {
        ::close(pipe[0]);
        return;
    }
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    reader_ = std::thread([this, fd = pipe[0]] { readOutput(fd); });
    readyLine_ = waitForLine("READY", readyTimeout);
}

SimulatorProcess::~SimulatorProcess()
{
    // Stopping comes before joining: the reader returns only at the end of the output, which a
    // running process holds open.
    stop();
    if (reader_.joinable())
        reader_.join();
    if (pidFd_ >= 0)
        ::close(pidFd_);
}

void SimulatorProcess::readOutput(int fd)
{
    // Holds an unfinished line between reads: "READ" followed by "Y 1" and a newline becomes one
    // line.
    std::string pending;
    char buffer[4096];
    while (true) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(count));
        std::size_t end;
        std::lock_guard lock(mutex_);
        while ((end = pending.find('\n')) != std::string::npos) {
            lines_.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        changed_.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    // Output that ends without a newline still counts as a last line, added before waiters learn
    // that the output has closed.
    if (!pending.empty())
        lines_.push_back(pending);
    outputClosed_ = true;
    changed_.notify_all();
}

std::vector<std::string> SimulatorProcess::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

std::size_t SimulatorProcess::lineCount() const
{
    std::lock_guard lock(mutex_);
    return lines_.size();
}

std::optional<std::string> SimulatorProcess::waitForLine(std::string_view prefix, std::chrono::milliseconds timeout,
    std::size_t from)
{
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    changed_.wait_for(lock, timeout, [&] {
        for (std::size_t i = from; i < lines_.size(); ++i) {
            if (lines_[i].starts_with(prefix)) {
                found = lines_[i];
                return true;
            }
        }
        // Lines already checked are skipped on the next wake-up.
        from = std::max(from, lines_.size());
        return outputClosed_;
    });
    return found;
}

bool SimulatorProcess::waitForExit(std::chrono::milliseconds timeout)
{
    if (pidFd_ >= 0) {
        // The pidfd becomes readable when the process exits: a wait with a
        // deadline that needs no polling loop.
        pollfd exited { pidFd_, POLLIN, 0 };
        int ready;
        do
            ready = ::poll(&exited, 1, static_cast<int>(timeout.count()));
        while (ready < 0 && errno == EINTR);
        if (ready <= 0)
            return false;
    }
    int status = 0;
    pid_t reaped;
    do
        reaped = ::waitpid(pid_, &status, 0);
    while (reaped < 0 && errno == EINTR);
    // Only a normal exit has a code; death by a signal is stored as -1.
    exitCode_ = reaped == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

int SimulatorProcess::stop(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0)
        return -1;
    // Once reaped, the process id may belong to another process, so no further signal is sent.
    if (exitCode_)
        return *exitCode_;
    ::kill(pid_, SIGTERM);
    if (!waitForExit(timeout)) {
        ::kill(pid_, SIGKILL);
        // A negative timeout makes poll wait without limit, which is fine after SIGKILL. The -1
        // set next replaces whatever code was collected.
        waitForExit(std::chrono::milliseconds(-1));
        exitCode_ = -1;
    }
    return *exitCode_;
}

std::string field(const std::string& line, std::size_t index)
{
    std::size_t start = 0;
    for (std::size_t i = 0;; ++i) {
        while (start < line.size() && line[start] == ' ')
            ++start;
        if (start >= line.size())
            return {};
        std::size_t end = line.find(' ', start);
        if (i == index)
            return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos)
            return {};
        start = end;
    }
}

std::string value(const std::string& line, std::string_view key)
{
    for (std::size_t i = 0;; ++i) {
        std::string word = field(line, i);
        if (word.empty())
            return {};
        // The character after the key must be "=", so "por" does not match "port=80". The size
        // check keeps that index inside the word, and the first match wins.
        if (word.size() > key.size() && word.starts_with(key) && word[key.size()] == '=')
            return word.substr(key.size() + 1);
    }
}

}
