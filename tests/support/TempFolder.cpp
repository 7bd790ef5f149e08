/*
 * Makes a uniquely named folder with mkdtemp and removes it again with its contents; the path is
 * set once, in the constructor.
 */
#include "TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace test {

TempFolder::TempFolder(std::string_view prefix)
{
    std::error_code error;
    auto base = std::filesystem::temp_directory_path(error);
    std::string pattern = ((error ? std::filesystem::path("/tmp") : base) / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp writes the real name over the six X in place, so pattern is a usable path only after
    // this call.
    if (!::mkdtemp(pattern.data())) {
        std::perror(("no temporary folder " + pattern).c_str());
        std::abort();
    }
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // A test may have taken its own rights away to see a write fail.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}
