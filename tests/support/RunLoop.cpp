/*
 * Turns GLib's default main context from the test's own thread until a condition holds or a timer
 * fires. The two waiting variants share one loop and differ only in what they do when nothing is
 * ready: block for the next event, or move the main queue's virtual clock.
 */
#include "RunLoop.h"

#include "platform/dispatch/MainQueue.h"

#include <glib.h>

namespace test {

namespace {

gboolean markTimedOut(gpointer flag)
{
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

}

bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
    const std::function<void()>& whenIdle)
{
    bool timedOut = false;
    guint timer = g_timeout_add(static_cast<guint>(timeout.count()), markTimedOut, &timedOut);
    // Asked once per turn: a condition may take a step of its own each time.
    bool finished = false;
    while (!(finished = done()) && !timedOut) {
        if (!g_main_context_iteration(nullptr, FALSE))
            whenIdle();
    }
    // A timer that fired has removed itself; one still pending must go, because it points to the
    // local flag.
    if (!timedOut)
        g_source_remove(timer);
    return finished;
}

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    // Blocking here cannot outlast the timeout, as its timer also wakes the context.
    return runLoopUntil(done, timeout, [] { g_main_context_iteration(nullptr, TRUE); });
}

void drainMainLoop()
{
    while (g_main_context_iteration(nullptr, FALSE)) { }
}

void advanceVirtualTimeOrWait()
{
    auto& queue = platform::MainQueue::shared();
    if (auto next = queue.nextVirtualDeadline())
        queue.advance(*next);
    else
        g_main_context_iteration(nullptr, TRUE);
}

bool runUntilWithVirtualTime(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return runLoopUntil(done, timeout, advanceVirtualTimeOrWait);
}

}
