#pragma once

#include <cstdint>

namespace platform {

// What an HttpSession tells the object it works for. The session holds its
// delegate weakly: a delegate that is gone simply misses the reports.
class HttpSessionDelegate {
public:
    virtual ~HttpSessionDelegate() = default;

    // Body progress of an upload task (HttpSession::upload): totalBytesSent
    // of totalBytesExpected have been handed to the network, which with a
    // small Configuration::sendBufferBytes follows what the peer has taken.
    // Called on the session's queue, any number of times, throttled, with
    // totalBytesSent never going down; the last report of a fully sent body
    // carries totalBytesSent == totalBytesExpected, and every report comes
    // before the task's completion. Data and download tasks make no reports.
    virtual void didSendBodyData(std::uint64_t taskId, std::int64_t totalBytesSent, std::int64_t totalBytesExpected) = 0;
};

}
