// Update runs on a desktop whose keyring cannot be reached: the pairing token
// cannot be kept, and must not end up anywhere else.

#include "FirmwareHarness.h"

#include "Common/AppSettings.h"
#include "Common/SettingsKeys.h"

#include "platform/store/SecureStore.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Points the session bus at nothing before anything of GLib reads it, so the
// keyring is unreachable for the whole process. Made before main(), and gone
// when the process exits, also after a run that only lists its tests.
struct NoKeyring {
    test::TempFolder folder { "zel-nobus" };

    NoKeyring() { g_setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus-here").string()).c_str(), TRUE); }
};

const NoKeyring noKeyring;

// Files of the throwaway folders the app could write to that hold something
// shaped like a robot's token (64 hexadecimal digits).
std::vector<fs::path> filesHoldingATokenShape()
{
    std::vector<fs::path> folders { ZEL_Nivra::defaults().file().parent_path() };
    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME" }) {
        // Only throwaway folders are searched, never a developer's own home.
        if (const char* value = std::getenv(variable); value && std::string_view(value).starts_with("/tmp/"))
            folders.emplace_back(value);
    }
    const std::regex token("[0-9a-fA-F]{64}");
    std::vector<fs::path> found;
    for (auto& folder : folders) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            if (!it->is_regular_file() || it->file_size() > (16u << 20))
                continue;
            std::ifstream file(it->path(), std::ios::binary);
            std::stringstream contents;
            contents << file.rdbuf();
            if (std::regex_search(contents.str(), token))
                found.push_back(it->path());
        }
    }
    return found;
}

TEST(FirmwareNoKeyringTest, TheRunGoesOnWithTheTokenInMemoryAndKeepsItNowhere)
{
    ASSERT_FALSE(platform::SecureStore().get("fwtoken_probe").ok()) << "the keyring must be out of reach here";
    ZEL_Nivra::defaults().setText(SettingsKeys::lastRobot, "192.168.1.21");
    ASSERT_TRUE(ZEL_Nivra::defaults().flush()) << "the app's settings file exists";

    fwtest::FirmwareHarness h;
    ASSERT_TRUE(h.startRobot());
    ASSERT_TRUE(h.startService());
    h.startUpdate();
    ASSERT_TRUE(h.confirm());
    ASSERT_TRUE(h.pairAsUser());
    auto outcome = h.waitForOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->message, "✅ Robot đã chạy firmware 1.1.0.") << "the upload carried the token it got";
    ASSERT_TRUE(h.choose("OK"));
    EXPECT_TRUE(filesHoldingATokenShape().empty());

    // Nothing kept it: the next run pairs again.
    h.startUpdate();
    ASSERT_TRUE(h.confirm());
    ASSERT_TRUE(h.pairAsUser());
    outcome = h.waitForOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->message, "✅ Robot đã chạy firmware 1.1.0.");
    EXPECT_EQ(h.waitForRobotLines("PAIRED " + h.address, 2).size(), 2u);
    EXPECT_TRUE(filesHoldingATokenShape().empty());
}

}
