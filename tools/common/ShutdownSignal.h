#pragma once

#include <csignal>

namespace sim {

// Turns SIGTERM and SIGINT into a plain wait on the main thread. Construct it
// first in main, before any thread starts, so that every thread inherits the
// blocked mask and only wait() ever receives the signals. SIGPIPE is ignored:
// peers that hang up are an everyday event for a server.
class ShutdownSignal {
public:
    ShutdownSignal();

    // Blocks until SIGTERM or SIGINT arrives and returns its number.
    int wait();

private:
    sigset_t signals_ {};
};

}
