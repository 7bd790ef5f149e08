/*
 * Scans /proc/self/maps line by line and stops at the first line that contains the name.
 */
#include "LoadedLibraries.h"

#include <fstream>
#include <string>

namespace test {

bool isLoaded(std::string_view name)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos)
            return true;
    }
    return false;
}

}
