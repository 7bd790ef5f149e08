#pragma once

#include <filesystem>
#include <string_view>

namespace test {

// A new folder of the test's own under the system's temporary folder, gone
// with everything in it when the object goes, so that no two tests and no
// two runs ever share one. A test cannot go on without it: a folder that
// cannot be made ends the process.
class TempFolder {
public:
    // The folder's name starts with `prefix`, so a leftover says whose it is.
    explicit TempFolder(std::string_view prefix = "zel");
    ~TempFolder();

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}
