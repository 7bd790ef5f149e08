#pragma once

#include "OnceCallback.h"

namespace platform {

// Somewhere work can be sent to run later, one task at a time, in the order
// it was sent from any one thread.
class Queue {
public:
    virtual ~Queue() = default;
    virtual void async(Task task) = 0;
    // True when called from the thread that runs this queue's tasks.
    virtual bool isCurrent() const = 0;
};

}
