/*
 * Blocks SIGTERM and SIGINT on construction, so they stay pending until wait collects one with
 * sigwait.
 */
#include "ShutdownSignal.h"

#include <pthread.h>

namespace sim {

ShutdownSignal::ShutdownSignal()
{
    std::signal(SIGPIPE, SIG_IGN);
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

int ShutdownSignal::wait()
{
    int number = 0;
    while (sigwait(&signals_, &number) != 0) { }
    return number;
}

}
