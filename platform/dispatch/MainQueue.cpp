#include "MainQueue.h"

#include <glib.h>

#include <algorithm>
#include <cassert>
#include <thread>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

namespace {

// GLib hands a source's data from the thread that attaches it to the one that
// dispatches it under its context's lock, which ThreadSanitizer cannot see:
// GLib is not instrumented and locks with bare futexes. These two tell it.
void handOver([[maybe_unused]] Task* task)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(task);
#endif
}

void takeOver([[maybe_unused]] Task* task)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(task);
#endif
}

// Static initialisation runs on the thread that later runs main() and the
// GLib main loop, so this is the UI thread.
const std::thread::id mainThread = std::this_thread::get_id();

gboolean runTask(gpointer data)
{
    auto* task = static_cast<Task*>(data);
    takeOver(task);
    (*task)();
    return G_SOURCE_REMOVE;
}

void deleteTask(gpointer data)
{
    auto* task = static_cast<Task*>(data);
    takeOver(task);
    delete task;
}

// Sources of equal priority on one context are dispatched in the order they
// were attached, which keeps tasks from one thread in call order.
void attach(GSource* source, Task task)
{
    auto* handed = new Task(std::move(task));
    handOver(handed);
    g_source_set_callback(source, runTask, handed, deleteTask);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

}

MainQueue& MainQueue::shared()
{
    static MainQueue* queue = new MainQueue;
    return *queue;
}

void MainQueue::async(Task task)
{
    assert(task);
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    attach(source, std::move(task));
}

void MainQueue::asyncAfter(std::chrono::milliseconds delay, Task task)
{
    assert(task);
    // A deadline already past runs as soon as it can, not 49 days later.
    delay = std::clamp(delay, std::chrono::milliseconds::zero(), std::chrono::milliseconds(G_MAXUINT));
    {
        std::lock_guard lock(mutex_);
        if (virtualTime_) {
            pending_.emplace(now_ + delay, std::move(task));
            // A loop waiting for work must look again: the clock may move now.
            g_main_context_wakeup(g_main_context_default());
            return;
        }
    }
    attach(g_timeout_source_new(static_cast<guint>(delay.count())), std::move(task));
}

bool MainQueue::isCurrent() const
{
    return std::this_thread::get_id() == mainThread;
}

std::chrono::steady_clock::time_point MainQueue::now() const
{
    std::lock_guard lock(mutex_);
    if (virtualTime_)
        return std::chrono::steady_clock::time_point(now_);
    return std::chrono::steady_clock::now();
}

void MainQueue::useVirtualTime(bool virtualTime)
{
    decltype(pending_) dropped;
    std::lock_guard lock(mutex_);
    virtualTime_ = virtualTime;
    now_ = {};
    // Destroyed after the lock is let go: a task's captures may ask the queue.
    dropped.swap(pending_);
}

void MainQueue::advance(std::chrono::milliseconds by)
{
    std::vector<Task> due;
    {
        std::lock_guard lock(mutex_);
        now_ += by;
        auto end = pending_.upper_bound(now_);
        for (auto it = pending_.begin(); it != end; ++it)
            due.push_back(std::move(it->second));
        pending_.erase(pending_.begin(), end);
    }
    for (auto& task : due)
        async(std::move(task));
}

std::optional<std::chrono::milliseconds> MainQueue::nextVirtualDeadline()
{
    std::lock_guard lock(mutex_);
    if (pending_.empty())
        return std::nullopt;
    return pending_.begin()->first - now_;
}

}
