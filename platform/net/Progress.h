#pragma once

#include <algorithm>
#include <cstdint>

namespace platform {

// How far a transfer has come: `done` of `total` bytes. The one shape in
// which progress goes from one layer to another: HttpSession reports its
// downloads and its uploads with it, and the firmware updater reads both.
// The bytes themselves travel rather than a fraction, so that a reader who
// needs another precision (a percentage cut in single precision) computes it
// from what was counted.
struct Progress {
    std::int64_t done = 0;
    std::int64_t total = 0;

    // done of total, from 0 to 1; 0 while the total is unknown (below 1).
    double fraction() const
    {
        if (total < 1)
            return 0;
        return std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
    }
};

}
