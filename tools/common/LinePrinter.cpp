/*
 * Writes text, newline and flush under one lock, so threads never interleave.
 */
#include "LinePrinter.h"

#include <cstdio>

namespace sim {

void LinePrinter::print(std::string_view line)
{
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}
