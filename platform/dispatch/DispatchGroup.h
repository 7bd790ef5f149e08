#pragma once

#include "Queue.h"

#include <memory>
#include <mutex>

namespace platform {

// Counts outstanding work. notify() runs its task on the given queue once,
// as soon as the count is zero (at once if it already is).
class DispatchGroup {
public:
    void enter();
    void leave();
    void notify(Queue& queue, Task task);

private:
    void fireIfDone(std::unique_lock<std::mutex>&);

    std::mutex mutex_;
    int count_ = 0;
    Queue* queue_ = nullptr;
    Task task_;
};

}
