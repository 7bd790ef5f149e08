/*
 * Checks the app-wide palette, settings store and web process pool. The two shared objects are
 * asked for from eight threads at once, and each thread must get the same instance that the main
 * thread sees later. The store test also writes a value, flushes it and reads it back through a
 * second store on the same file. That relies on the temporary configuration folder set up for the
 * test program.
 */
#include "Common/SettingsKeys.h"
#include "Common/ZEL_Nivra.h"

#include "platform/web/WebProcessPool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

struct PaletteCase {
    const char* name;
    ui::Color color;
    int red, green, blue;
};

}

TEST(ZEL_NivraTest, PaletteHasTheExactOpaqueComponents)
{
    const PaletteCase cases[] = {
        { "bg", ZEL_Nivra::bg, 7, 15, 32 },
        { "card", ZEL_Nivra::card, 15, 27, 50 },
        { "line", ZEL_Nivra::line, 38, 56, 88 },
        { "accent", ZEL_Nivra::accent, 103, 52, 216 },
        { "text", ZEL_Nivra::text, 241, 245, 255 },
        { "muted", ZEL_Nivra::muted, 141, 155, 183 },
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.color.red(), c.red) << c.name;
        EXPECT_EQ(c.color.green(), c.green) << c.name;
        EXPECT_EQ(c.color.blue(), c.blue) << c.name;
        EXPECT_EQ(c.color.alpha(), 255) << c.name;
        // Fractions are the component over 255, so the accent's red of 103 gives about 0.404.
        EXPECT_DOUBLE_EQ(c.color.redFraction(), c.red / 255.0) << c.name;
        EXPECT_DOUBLE_EQ(c.color.alphaFraction(), 1.0) << c.name;
    }
}

TEST(ZEL_NivraTest, DefaultsIsOneStoreAtTheDefaultPathMadeOnceFromAnyThread)
{
    // Sized before the threads start, so the slots never move and each thread writes to its own
    // without a lock.
    std::vector<platform::SettingsStore*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &ZEL_Nivra::defaults(); });
    // Joining makes the threads' writes visible here, so the slots are read only after this.
    for (auto& thread : threads)
        thread.join();
    for (auto* store : seen)
        EXPECT_EQ(store, &ZEL_Nivra::defaults());

    auto& store = ZEL_Nivra::defaults();
    EXPECT_EQ(store.file(), platform::SettingsStore::defaultPath());
    // Going up twice shows that the file sits in one folder directly below the configuration home.
    EXPECT_EQ(store.file().parent_path().parent_path(), std::filesystem::path(std::getenv("XDG_CONFIG_HOME")))
        << "tests keep to their own folder";
    store.setInteger(SettingsKeys::tab, 2);
    ASSERT_TRUE(store.flush());
    // A new store on the same path has to take the value from disk, as it shares no memory with
    // the first.
    EXPECT_EQ(platform::SettingsStore(store.file()).integer(SettingsKeys::tab), 2) << "written through to the file";
    // Leaves no tab behind in the store, which outlives this test.
    store.remove(SettingsKeys::tab);
}

TEST(ZEL_NivraTest, ProcessPoolIsOnePoolMadeOnceFromAnyThread)
{
    std::vector<const ui::WebProcessPool*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = ZEL_Nivra::processPool().get(); });
    for (auto& thread : threads)
        thread.join();
    ASSERT_NE(ZEL_Nivra::processPool(), nullptr);
    for (auto* pool : seen)
        EXPECT_EQ(pool, ZEL_Nivra::processPool().get());
}
