/*
 * Checks that ZEL_Nivra::defaults() gives eight threads the same store, and that the store uses
 * the default path and writes through to its file.
 */
#include "Common/AppSettings.h"
#include "Common/SettingsKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

TEST(AppSettingsTest, DefaultsIsOneStoreAtTheDefaultPathMadeOnceFromAnyThread)
{
    std::vector<platform::SettingsStore*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes its own slot and the slots are read after the joins, so no lock is
    // needed.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &ZEL_Nivra::defaults(); });
    for (auto& thread : threads)
        thread.join();
    for (auto* store : seen)
        EXPECT_EQ(store, &ZEL_Nivra::defaults());

    auto& store = ZEL_Nivra::defaults();
    EXPECT_EQ(store.file(), platform::SettingsStore::defaultPath());
    EXPECT_EQ(store.file().parent_path().parent_path(), std::filesystem::path(std::getenv("XDG_CONFIG_HOME")))
        << "tests keep to their own folder";
    store.setInteger(SettingsKeys::tab, 2);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(platform::SettingsStore(store.file()).integer(SettingsKeys::tab), 2) << "written through to the file";
    // The store is shared by the process, so the key is removed again for later tests.
    store.remove(SettingsKeys::tab);
}
