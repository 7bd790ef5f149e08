#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// The DER bytes of the first certificate in a PEM file; empty when the file
// cannot be read or holds none.
std::vector<std::uint8_t> certificateDer(const std::string& pemPath);

}
