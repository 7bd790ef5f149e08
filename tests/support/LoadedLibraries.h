#pragma once

#include <string_view>

namespace test {

// Whether a file whose path contains `name` ("/libcurl.so") is mapped into
// this process now, by /proc/self/maps.
bool isLoaded(std::string_view name);

}
