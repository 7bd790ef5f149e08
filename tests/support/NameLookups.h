#pragma once

#include <string>
#include <vector>

namespace test {

// Linking this into a test program replaces the system resolver's
// getaddrinfo for the whole process, libraries opened at run time included:
// a numeric address is converted as usual, but every name asked for is
// recorded and refused at once, and no query goes to a name server. A test
// that hands the app a text which must never be looked up checks the record
// afterwards; the refusal keeps the machine's network out of it even when the
// app gets it wrong.

// The names asked for so far, in order.
std::vector<std::string> nameLookups();
void clearNameLookups();

}
