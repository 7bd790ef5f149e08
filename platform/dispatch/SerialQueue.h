#pragma once

#include "Queue.h"

#include <memory>
#include <string>
#include <thread>

namespace platform {

// One worker thread running tasks first in, first out. Destroying the queue
// lets the worker finish what was already sent, then ends it; tasks sent
// earlier must therefore hold their objects weakly or own them.
class SerialQueue final : public Queue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue() override;

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Task task) override;
    bool isCurrent() const override;

private:
    struct State;
    static void run(std::shared_ptr<State>);

    std::shared_ptr<State> state_;
    std::thread worker_;
};

}
