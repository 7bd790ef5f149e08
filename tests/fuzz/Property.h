#pragma once

#include <cstdio>
#include <cstdlib>

// A property that does not hold is a crash, so libFuzzer keeps the input
// that broke it, whatever the build's NDEBUG.
inline void require(bool holds, const char* property)
{
    if (holds)
        return;
    std::fprintf(stderr, "Property does not hold: %s\n", property);
    std::abort();
}
