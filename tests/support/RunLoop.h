#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace test {

using namespace std::chrono_literals;

// Runs the main loop until the predicate holds or the timeout passes, and
// says which. Tests wait this way, never by sleeping.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s);

// Runs the main loop for pending work only (no waiting for timers).
void drainMainLoop();

// Like runUntil, but with the main queue on virtual time: whenever nothing
// else is ready, the clock jumps to the next delayed task.
bool runUntilWithVirtualTime(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s);

// The loop under both: runs whatever the main loop has ready and, when it has
// nothing, calls whenIdle (which may block for the next event or move a
// virtual clock), until the predicate holds or the timeout passes.
bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
    const std::function<void()>& whenIdle);
// What runUntilWithVirtualTime does when idle: the virtual clock jumps to the
// next delayed task, or the loop waits for the next event when none is due.
void advanceVirtualTimeOrWait();

// Collects the one value a completion delivers.
template <typename T>
class Future {
public:
    auto callback()
    {
        return [this](T value) {
            ++calls_;
            value_ = std::move(value);
        };
    }
    bool wait(std::chrono::milliseconds timeout = 10s)
    {
        return runUntil([this] { return value_.has_value(); }, timeout);
    }
    T& value() { return *value_; }
    bool ready() const { return value_.has_value(); }
    int calls() const { return calls_; }

private:
    std::optional<T> value_;
    int calls_ = 0;
};

}
