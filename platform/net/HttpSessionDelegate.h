#pragma once

#include "Progress.h"

#include <cstdint>

namespace platform {

// What an HttpSession tells the object it works for. The session holds its
// delegate weakly: a delegate that is gone simply misses the reports.
class HttpSessionDelegate {
public:
    virtual ~HttpSessionDelegate() = default;

    // Body progress of an upload task (HttpSession::upload): sent.done of
    // sent.total body bytes have been handed to the network, which with a
    // small Configuration::sendBufferBytes follows what the peer has taken.
    // Called on the session's queue, any number of times, throttled, with
    // sent.done never going down; the last report of a fully sent body
    // carries sent.done == sent.total, and every report comes before the
    // task's completion. Data and download tasks make no reports.
    virtual void didSendBodyData(std::uint64_t taskId, Progress sent) = 0;
};

}
