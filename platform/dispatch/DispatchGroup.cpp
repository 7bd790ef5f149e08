/*
 * Keeps a count under a mutex and queues the one stored task from whichever of leave() or notify()
 * first finds the count at zero with a task set.
 */
#include "DispatchGroup.h"

#include <cassert>

namespace platform {

void DispatchGroup::enter()
{
    std::lock_guard lock(mutex_);
    ++count_;
}

void DispatchGroup::leave()
{
    std::unique_lock lock(mutex_);
    assert(count_ > 0 && "leave() without enter()");
    --count_;
    fireIfDone(lock);
}

void DispatchGroup::notify(Queue& queue, Task task)
{
    std::unique_lock lock(mutex_);
    assert(!task_ && "one notification per group");
    queue_ = &queue;
    task_ = std::move(task);
    fireIfDone(lock);
}

void DispatchGroup::fireIfDone(std::unique_lock<std::mutex>& lock)
{
    if (count_ != 0 || !task_)
        return;
    // Moving the task out empties task_, so a later return to zero queues nothing.
    Task task = std::move(task_);
    Queue* queue = queue_;
    lock.unlock();
    queue->async(std::move(task));
}

}
