#pragma once

#include "Queue.h"

#include <cassert>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>

namespace platform {

// The queue of the UI thread, run by the default GLib main context. Every
// user-visible change happens here. Delayed tasks follow a clock that tests
// may switch to virtual time, so waits of minutes run in no time.
class MainQueue final : public Queue {
public:
    static MainQueue& shared();

    void async(Task task) override;
    void asyncAfter(std::chrono::milliseconds delay, Task task);
    bool isCurrent() const override;

    // The time delayed tasks are measured against: the steady clock, or the
    // virtual one in tests.
    std::chrono::steady_clock::time_point now() const;

    // Test seam: while virtual, delayed tasks wait for advance() instead of
    // the wall clock. Not for product code.
    void useVirtualTime(bool virtualTime);
    void advance(std::chrono::milliseconds by);
    // How far ahead the earliest delayed task is due, if any is waiting.
    std::optional<std::chrono::milliseconds> nextVirtualDeadline();

private:
    MainQueue() = default;

    mutable std::mutex mutex_;
    bool virtualTime_ = false;
    std::chrono::milliseconds now_ {0};
    std::multimap<std::chrono::milliseconds, Task> pending_;
};

// Asserts, in debug builds, that UI state is touched on the main queue only.
#define ASSERT_MAIN_QUEUE() assert(::platform::MainQueue::shared().isCurrent())

}
