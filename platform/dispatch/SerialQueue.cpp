#include "SerialQueue.h"

#include "MainQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>

namespace platform {

// Shared with the worker so that the queue object may go away, even from one
// of its own tasks, while the worker drains and ends.
struct SerialQueue::State {
    std::string name;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool stopping = false;
};

SerialQueue::SerialQueue(std::string name)
    : state_(std::make_shared<State>())
{
    state_->name = std::move(name);
    worker_ = std::thread(run, state_);
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    if (isCurrent()) {
        // A thread cannot join itself: the main queue joins it once this task returns.
        MainQueue::shared().async([worker = std::move(worker_)]() mutable { worker.join(); });
        return;
    }
    worker_.join();
}

void SerialQueue::async(Task task)
{
    // Once the task is in, the worker may run it before this call returns, and
    // the task may destroy this queue: the state is reached through a copy,
    // never through this, and stays alive until the worker has been woken.
    auto state = state_;
    {
        std::lock_guard lock(state->mutex);
        state->tasks.push_back(std::move(task));
    }
    state->wake.notify_one();
}

bool SerialQueue::isCurrent() const
{
    return worker_.get_id() == std::this_thread::get_id();
}

void SerialQueue::run(std::shared_ptr<State> state)
{
    pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
    for (;;) {
        Task task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            if (state->tasks.empty())
                return;
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        task();
    }
}

}
