#pragma once

#include <mutex>
#include <string_view>

namespace sim {

// Writes whole lines to stdout, one at a time, flushed at once. Tests and the
// demo read these lines (READY, pairing codes, fingerprints) from a pipe, so a
// line must never be split or left in a buffer.
class LinePrinter {
public:
    void print(std::string_view line);

private:
    std::mutex mutex_;
};

}
