// Linked into the tests that touch the app's settings store: points
// $XDG_CONFIG_HOME at a fresh folder before anything reads it, so tests never
// see or change the user's own settings, and removes the folder at the end.

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>

namespace {

class TempConfigHome final : public ::testing::Environment {
public:
    TempConfigHome()
    {
        gchar* made = g_dir_make_tmp("zel-settings-XXXXXX", nullptr);
        if (!made)
            std::abort();
        folder_ = made;
        g_free(made);
        // GLib reads the variable once, on first use; nothing has used it yet
        // during static initialisation.
        g_setenv("XDG_CONFIG_HOME", folder_.c_str(), TRUE);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path folder_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new TempConfigHome);

}
