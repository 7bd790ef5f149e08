/*
 * Checks a persistent key-value store against real files in a temporary folder. Tests usually
 * write through one SettingsStore, then open a second one on the same path or parse the file by
 * hand, so memory and disk are judged separately. A successful flush() or the end of the store's
 * scope is what puts values on disk, so checks of written content come after one of these.
 * otherFiles() then shows whether temporaries or set-aside copies remain. Work that would disturb
 * the test process, such as mounting, changing folder, setting variables or dying in a write, runs
 * in a child process.
 */
#include "platform/json/JsonReader.h"
#include "platform/store/SettingsStore.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using nlohmann::json;
using platform::SettingsStore;
namespace fs = std::filesystem;

// POSIX leaves this declaration to the program; CrashWriter passes it to posix_spawn so the helper
// inherits the environment.
extern char** environ;

namespace {

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an empty
// string, just like an empty file, so a missing file shows up only in the check that follows.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. The length comes from the view, so embedded NUL bytes are written
// too. Errors are not reported, and the parent folder must already exist.
void writeFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Names in the folder other than the settings file itself.
std::vector<std::string> otherFiles(const fs::path& folder)
{
    std::vector<std::string> names;
    // Lists folders as well as files, but does not descend into them.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != "settings.json")
            names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting lets callers compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

class SettingsStoreTest : public testing::Test {
protected:
    // Members are initialised in declaration order: folder_ is taken from temp_ and file_ is built
    // from folder_, so this order must stay.
    test::TempFolder temp_ { "zel-settings" };
    const fs::path& folder_ = temp_.path();
    const fs::path file_ = folder_ / "settings.json";
};

TEST_F(SettingsStoreTest, EachTypeReadsBackAndSurvivesAReopen)
{
    const std::vector<std::string> robots {"192.168.1.21", "192.168.1.100", "192.168.1.5"};
    const json firmware = {{"version", "2.0.1"}, {"size", 1536}, {"tags", {"a", "b"}}, {"ok", true}};
    {
        SettingsStore store(file_);
        store.setInteger("tab", 2);
        // A detour through double would round the maximum, 9223372036854775807, up to
        // 9223372036854775808, so the limits show that integers stay exact.
        store.setInteger("min", std::numeric_limits<std::int64_t>::min());
        store.setInteger("max", std::numeric_limits<std::int64_t>::max());
        store.setText("last_ip", "192.168.1.21");
        store.setText("empty", "");
        store.setText("vietnamese", "Chưa có robot nào.");
        store.setTextArray("robots", robots);
        store.setTextArray("none", {});
        store.setValue("firmware", firmware);
        store.setInteger("tab", 1); // Replaces the earlier value.
        // The store goes without a flush: it finishes its writes first.
    }
    // The second pass opens a file that the first has already opened and closed, so merely reading
    // must not alter it.
    for (int reopen = 0; reopen < 2; ++reopen) {
        SettingsStore store(file_);
        EXPECT_EQ(store.integer("tab"), 1);
        EXPECT_EQ(store.integer("min"), std::numeric_limits<std::int64_t>::min());
        EXPECT_EQ(store.integer("max"), std::numeric_limits<std::int64_t>::max());
        EXPECT_EQ(store.text("last_ip"), "192.168.1.21");
        EXPECT_EQ(store.text("empty"), "");
        EXPECT_EQ(store.text("vietnamese"), "Chưa có robot nào.");
        EXPECT_EQ(store.textArray("robots"), robots); // Order kept as written.
        // An empty list has to come back as an empty list, not as nullopt, which means the key is
        // absent.
        EXPECT_EQ(store.textArray("none"), std::vector<std::string> {});
        EXPECT_EQ(store.value("firmware"), firmware);
    }
    EXPECT_TRUE(otherFiles(folder_).empty()) << "no temporary or corrupt file is left";
}

TEST_F(SettingsStoreTest, MissingFileReadsEmptyAndFirstWriteMakesPrivateFolders)
{
    fs::path file = folder_ / "config" / "zel-nivra" / "settings.json";
    SettingsStore store(file);
    // integer() has no way to report absence and gives 0, while the other getters give nullopt.
    EXPECT_EQ(store.integer("tab"), 0);
    EXPECT_EQ(store.text("last_ip"), std::nullopt);
    EXPECT_EQ(store.textArray("robots"), std::nullopt);
    EXPECT_EQ(store.value("site"), std::nullopt);
    EXPECT_FALSE(fs::exists(file)) << "reading alone writes nothing";

    store.setInteger("site", 1);
    ASSERT_TRUE(store.flush());
    // The mask drops the setuid, setgid and sticky bits, so exactly the nine access bits are
    // compared: 0700 for both new folders and 0600 for the file.
    EXPECT_EQ(fs::status(folder_ / "config").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Parsed without a store, so the comparison covers the whole file: one key and nothing the
    // store might have added.
    auto onDisk = platform::parseObject(readFile(file));
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(*onDisk, (json {{"site", 1}}));
}

// One key with the result expected from each getter. A 0 in integer stands for "no integer here",
// as integer() cannot say so otherwise.
struct WrongTypeCase {
    const char* key;
    std::int64_t integer;
    std::optional<std::string> text;
    std::optional<std::vector<std::string>> textArray;
};

TEST_F(SettingsStoreTest, ReadingAnotherTypeGivesAbsent)
{
    // The numbers probe the edges of integer(): 3.0 has no fraction and reads as 3, 2.5 reads as
    // 0, and 18446744073709551615 is above the signed 64-bit maximum and must read as 0, not wrap
    // to -1. In "mixed" a single non-text element makes the whole list absent, not shortened.
    writeFile(file_, R"({
        "int": 5, "negative": -3, "integralFloat": 3.0, "fraction": 2.5, "tooBig": 18446744073709551615,
        "text": "x", "textNumber": "1", "bool": true, "null": null,
        "texts": ["192.168.1.5"], "mixed": ["192.168.1.5", 1], "nested": [["a"]], "object": {"a": "b"}
    })");
    SettingsStore store(file_);
    using Texts = std::vector<std::string>;
    const WrongTypeCase cases[] = {
        {"int", 5, std::nullopt, std::nullopt},
        {"negative", -3, std::nullopt, std::nullopt},
        {"integralFloat", 3, std::nullopt, std::nullopt},
        {"fraction", 0, std::nullopt, std::nullopt},
        {"tooBig", 0, std::nullopt, std::nullopt},
        {"text", 0, "x", std::nullopt},
        {"textNumber", 0, "1", std::nullopt},
        {"bool", 0, std::nullopt, std::nullopt},
        {"null", 0, std::nullopt, std::nullopt},
        {"texts", 0, std::nullopt, Texts {"192.168.1.5"}},
        {"mixed", 0, std::nullopt, std::nullopt},
        {"nested", 0, std::nullopt, std::nullopt},
        {"object", 0, std::nullopt, std::nullopt},
        {"missing", 0, std::nullopt, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.key);
        EXPECT_EQ(store.integer(testCase.key), testCase.integer);
        EXPECT_EQ(store.text(testCase.key), testCase.text);
        EXPECT_EQ(store.textArray(testCase.key), testCase.textArray);
        // value() reports presence whatever the type, so even the JSON null counts as present. The
        // string_view makes this a comparison of text; two plain const char pointers would compare
        // addresses.
        EXPECT_EQ(store.value(testCase.key).has_value(), std::string_view(testCase.key) != "missing");
    }
}

TEST_F(SettingsStoreTest, RobotsHoldingATextReadsAsNoListAndTheNextWriteReplacesIt)
{
    SettingsStore store(file_);
    store.setText("robots", "192.168.1.21");
    EXPECT_EQ(store.textArray("robots"), std::nullopt);
    store.setTextArray("robots", {"192.168.1.21"});
    ASSERT_TRUE(store.flush());
    // A second store opened while the first is still alive can only learn the list from the file.
    EXPECT_EQ(SettingsStore(file_).textArray("robots"), std::vector<std::string> {"192.168.1.21"});
}

TEST_F(SettingsStoreTest, RemoveDeletesOnlyThatKeyOnDisk)
{
    {
        SettingsStore store(file_);
        store.setTextArray("robots", {"192.168.1.21"});
        store.setText("last_ip", "192.168.1.21");
        store.remove("robots");
        // Removing a key that was never set must do no harm: the flush after it still has to
        // succeed.
        store.remove("never-set");
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(store.value("robots"), std::nullopt);
    }
    // The check above saw memory; this store shows that the removal also reached the disk and left
    // the other key alone.
    SettingsStore reopened(file_);
    EXPECT_EQ(reopened.value("robots"), std::nullopt);
    EXPECT_EQ(reopened.text("last_ip"), "192.168.1.21");
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. The bytes are a std::string because they may contain NUL.
struct CorruptCase {
    const char* name;
    std::string bytes;
};

class SettingsStoreCorruptTest : public SettingsStoreTest, public testing::WithParamInterface<CorruptCase> { };

// Follows one damaged file through the store's life: opened, it counts as empty and the file moves
// to the ".corrupt" name; the next write makes a fresh settings file and must leave that copy
// untouched.
TEST_P(SettingsStoreCorruptTest, FileIsMovedAsideWithItsBytesAndStoreStartsEmpty)
{
    const std::string& bytes = GetParam().bytes;
    writeFile(file_, bytes);
    SettingsStore store(file_);
    EXPECT_EQ(store.value("tab"), std::nullopt);
    EXPECT_EQ(store.integer("tab"), 0);
    EXPECT_FALSE(fs::exists(file_));
    ASSERT_EQ(otherFiles(folder_), std::vector<std::string> {"settings.json.corrupt"});
    // The comparison sits inside EXPECT_TRUE, so a failure prints the sentence and not raw binary
    // data.
    EXPECT_TRUE(readFile(folder_ / "settings.json.corrupt") == bytes) << "the user's bytes are kept unchanged";

    store.setInteger("tab", 2);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(SettingsStore(file_).integer("tab"), 2);
    EXPECT_TRUE(readFile(folder_ / "settings.json.corrupt") == bytes);
}

// Valid JSON whose top level is not an object counts as corrupt, just like text that does not
// parse. BinaryNoise passes its length, 5, because a string built from the literal alone would end
// at the leading NUL and repeat the Empty case.
INSTANTIATE_TEST_SUITE_P(SettingsStore, SettingsStoreCorruptTest, testing::Values(
    CorruptCase {"Empty", ""},
    CorruptCase {"Truncated", R"({"tab": 1, "robots": ["192.168.1.2)"},
    CorruptCase {"TopLevelArray", R"(["192.168.1.21"])"},
    CorruptCase {"TopLevelText", R"("tab")"},
    CorruptCase {"TopLevelNull", "null"},
    CorruptCase {"TrailingGarbage", R"({"tab": 1} {"tab": 2})"},
    CorruptCase {"InvalidUtf8", "{\"last_ip\": \"\xff\xfe\"}"},
    CorruptCase {"BinaryNoise", std::string("\x00\x01\x02{\x7f", 5)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsStoreTest, LaterCorruptFilesNeverOverwriteEarlierOnes)
{
    // None of the three words is valid JSON, so each opening sets its file aside. "first" already
    // holds the plain name, so "second" must go to "-2"; "third" then finds both names taken and
    // goes to "-3".
    writeFile(folder_ / "settings.json.corrupt", "first");
    for (std::string bytes : {"second", "third"}) {
        writeFile(file_, bytes);
        // Nothing is read from or written to this store: opening it has to be enough to move the
        // file.
        SettingsStore store(file_);
        EXPECT_FALSE(fs::exists(file_));
    }
    EXPECT_EQ(otherFiles(folder_),
              (std::vector<std::string> {"settings.json.corrupt", "settings.json.corrupt-2", "settings.json.corrupt-3"}));
    EXPECT_EQ(readFile(folder_ / "settings.json.corrupt"), "first");
    EXPECT_EQ(readFile(folder_ / "settings.json.corrupt-2"), "second");
    EXPECT_EQ(readFile(folder_ / "settings.json.corrupt-3"), "third");
}

TEST_F(SettingsStoreTest, FailedWriteKeepsTheValueInMemoryAndTheNextWriteSavesIt)
{
    // A file where the folder should be makes every write fail, even for root.
    fs::path blocker = folder_ / "config";
    writeFile(blocker, "not a folder");
    fs::path file = blocker / "settings.json";
    SettingsStore store(file);
    store.setInteger("tab", 2);
    store.setTextArray("robots", {"192.168.1.21"});
    // The failure is reported here, yet the getters below must still return the new values, and no
    // temporary may be left beside the blocker.
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(store.integer("tab"), 2);
    EXPECT_EQ(store.textArray("robots"), std::vector<std::string> {"192.168.1.21"});
    EXPECT_EQ(readFile(blocker), "not a folder");
    EXPECT_EQ(otherFiles(folder_), std::vector<std::string> {"config"});

    fs::remove(blocker);
    // Only last_ip is set after the folder can be made, yet tab and robots must reach the disk
    // too: a write saves everything in memory, not just the key that changed.
    store.setText("last_ip", "192.168.1.21");
    ASSERT_TRUE(store.flush());
    SettingsStore reopened(file);
    EXPECT_EQ(reopened.integer("tab"), 2);
    EXPECT_EQ(reopened.textArray("robots"), std::vector<std::string> {"192.168.1.21"});
    EXPECT_EQ(reopened.text("last_ip"), "192.168.1.21");
}

TEST_F(SettingsStoreTest, UnreadableSettingsAreNeverReplaced)
{
    // A folder in the file's place cannot be read as a file.
    fs::create_directory(file_);
    // Content inside the folder makes it visible if the store removed or rebuilt the folder to
    // make room for its file.
    writeFile(file_ / "keep", "mine");
    SettingsStore store(file_);
    // Three changes in a row, one of them a removal, show that the refusal lasts: a failed first
    // write must not clear the way for a later one.
    store.setInteger("tab", 1);
    EXPECT_FALSE(store.flush());
    store.remove("tab");
    EXPECT_FALSE(store.flush());
    store.setInteger("tab", 2);
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(store.integer("tab"), 2);
    EXPECT_TRUE(fs::is_directory(file_));
    EXPECT_EQ(readFile(file_ / "keep"), "mine");
    // Unreadable is not the same as corrupt, so no ".corrupt" copy may appear here.
    EXPECT_TRUE(otherFiles(folder_).empty());
}

// What stands where the settings file should be: the store never blocks on
// it, reads it only as a regular file, and leaves anything else as it is.
TEST_F(SettingsStoreTest, OnlyARegularFileIsReadAndAnythingElseIsLeftAsItIs)
{
    // make() puts something at the settings path before the store opens, and expectLeft() checks
    // what stands there after a write was tried.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        // What the store reads under "tab", and whether it can write.
        std::int64_t tab;
        bool writable;
        std::function<void(const fs::path&)> expectLeft;
    };
    // Valid JSON with tab set to 2 and 1048576 bytes of padding. With the 18 bytes around the
    // padding it is 1048594 bytes long, just over 1 MiB, so reading 0 for tab can only come from
    // the size limit.
    const std::string oversized = R"({"tab":2,"pad":")" + std::string(1 << 20, 'x') + R"("})";
    // The returned lambda holds its own copy of the target, since it runs from the case table
    // after linkTo() has returned.
    auto linkTo = [](std::string target) {
        return [target](const fs::path& file) { fs::create_symlink(target, file); };
    };
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so a store
    // that simply opened and read them would hang the test instead of failing it.
    const std::vector<Case> cases {
        { "a FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, 0, false,
            [](const fs::path& file) { EXPECT_TRUE(fs::is_fifo(file)); } },
        { "a link to an endless device", linkTo("/dev/zero"), 0, false,
            [](const fs::path& file) { EXPECT_EQ(fs::read_symlink(file), "/dev/zero"); } },
        { "a link to a regular file",
            [&](const fs::path& file) {
                // A relative link target is resolved from the folder of the link, so this works
                // wherever the temporary folder lies.
                fs::create_directory(file.parent_path() / "dotfiles");
                writeFile(file.parent_path() / "dotfiles" / "settings.json", R"({"tab":2})");
                fs::create_symlink("dotfiles/settings.json", file);
            },
            2, true,
            [](const fs::path& file) {
                // Renaming a new file over the link itself would turn it into a regular file. The
                // link must stay, the value must arrive in its target, and no temporary may remain
                // next to that target.
                EXPECT_EQ(fs::read_symlink(file), "dotfiles/settings.json") << "the link stays";
                EXPECT_EQ(json::parse(readFile(file.parent_path() / "dotfiles" / "settings.json"))["tab"], 3);
                EXPECT_EQ(otherFiles(file.parent_path() / "dotfiles"), std::vector<std::string> {});
            } },
        { "a link to a file not made yet",
            [](const fs::path& file) {
                // Here the target's folder exists and only the file is absent, so the write can
                // succeed. In the next case the folder is absent as well, and the write must fail.
                fs::create_directory(file.parent_path() / "dotfiles");
                fs::create_symlink("dotfiles/settings.json", file);
            },
            0, true,
            [](const fs::path& file) {
                EXPECT_TRUE(fs::is_symlink(file));
                EXPECT_EQ(json::parse(readFile(file))["tab"], 3);
            } },
        { "a link into a folder not made yet", linkTo("elsewhere/deeper/settings.json"), 0, false,
            [](const fs::path& file) {
                EXPECT_TRUE(fs::is_symlink(file));
                EXPECT_FALSE(fs::exists(file.parent_path() / "elsewhere")) << "no folder is made for a link";
            } },
        { "a file over 1 MiB", [&](const fs::path& file) { writeFile(file, oversized); }, 0, true,
            [&](const fs::path& file) {
                EXPECT_EQ(readFile(file.string() + ".corrupt"), oversized) << "set aside whole";
                EXPECT_EQ(json::parse(readFile(file))["tab"], 3);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps links and set-aside copies of one from showing up in the
        // next.
        test::TempFolder folder { "zel-settings" };
        const fs::path file = folder / "settings.json";
        c.make(file);
        SettingsStore store(file);
        EXPECT_EQ(store.integer("tab"), c.tab);
        // No case starts with 3 under tab, so a 3 found on disk afterwards must come from this
        // write.
        store.setInteger("tab", 3);
        EXPECT_EQ(store.flush().ok(), c.writable);
        EXPECT_EQ(store.integer("tab"), 3) << "kept in memory either way";
        c.expectLeft(file);
    }
}

// A link in a folder others may write to can be pointed at another file of
// the user's between two writes: the store keeps writing where it first read.
TEST_F(SettingsStoreTest, ALinkPointedElsewhereAfterOpeningRedirectsNoWrite)
{
    fs::create_directory(folder_ / "dotfiles");
    writeFile(folder_ / "dotfiles" / "settings.json", R"({"tab":1})");
    writeFile(folder_ / "precious", "the user's own file");
    fs::create_symlink("dotfiles/settings.json", file_);
    SettingsStore store(file_);
    store.setInteger("tab", 2);
    ASSERT_TRUE(store.flush());

    // The store is still open. Were it to look the name up again for the next write, that write
    // would now replace "precious".
    fs::remove(file_);
    fs::create_symlink("precious", file_);
    store.setInteger("tab", 3);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(readFile(folder_ / "precious"), "the user's own file");
    EXPECT_EQ(json::parse(readFile(folder_ / "dotfiles" / "settings.json"))["tab"], 3);
}

TEST_F(SettingsStoreTest, AFullDiskFailsTheWriteAndKeepsTheOldFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    writeFile(file_, R"({"tab":1})");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code: 2 when the mount could not be set up, 1 for a wrong
    // outcome, 0 for the expected one. It leaves by _exit, so it does not return into GoogleTest
    // or run the fixture's destructors on a folder the parent still uses.
    if (child == 0) {
        // A mount namespace of the child's own: the small file system goes
        // with it, and nothing of the machine's mounts changes.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(2);
        // The mount hides the file written before the fork, so the old settings are written again
        // while there is still room.
        writeFile(file_, R"({"tab":1})");
        {
            // Fills the 64 KiB, at most 16 blocks of 4096 bytes, until a write fails. Flushing
            // each block makes the error appear in the loop condition and not only when the stream
            // closes.
            std::ofstream filler(folder_ / "filler", std::ios::binary);
            std::string block(4096, 'f');
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) { }
        }
        SettingsStore store(file_);
        store.setInteger("tab", 2);
        bool failed = !store.flush();
        // All three must hold: the old file byte for byte, the new value in memory, and no
        // temporary besides the filler.
        bool kept = readFile(file_) == R"({"tab":1})" && store.integer("tab") == 2
            && otherFiles(folder_) == std::vector<std::string> { "filler" };
        ::_exit(failed && kept ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only after a normal exit, so this is settled before the code
    // is looked at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "the small file system could not be made";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail cleanly, or the old file changed";
}

TEST_F(SettingsStoreTest, IllFormedUtf8IsStoredAsReplacementCharacters)
{
    SettingsStore store(file_);
    // The stray byte \xff, the cut-off sequence after "a" and the \xfe in the key each become one
    // U+FFFD, which is EF BF BD in UTF-8.
    store.setText("last_ip", "192.168.1.\xff");
    store.setTextArray("robots", {"a\xc3", "b"});
    store.setInteger("k\xfe", 7);
    ASSERT_TRUE(store.flush());
    SettingsStore reopened(file_);
    // The open store and the reopened one must agree, so the replacement has to show in memory as
    // well. Cleaning the text only on its way to disk would fail for the first reader.
    for (const SettingsStore* reader : {&store, &reopened}) {
        EXPECT_EQ(reader->text("last_ip"), "192.168.1.\xef\xbf\xbd");
        EXPECT_EQ(reader->textArray("robots"), (std::vector<std::string> {"a\xef\xbf\xbd", "b"}));
        EXPECT_EQ(reader->integer("k\xef\xbf\xbd"), 7);
    }
}

TEST_F(SettingsStoreTest, ValueWithoutJsonTextIsRefusedAndChangesNothing)
{
    SettingsStore store(file_);
    store.setInteger("tab", 1);
    ASSERT_TRUE(store.flush());
    std::string before = readFile(file_);
    // nlohmann's marker for a value dropped by the parser; it has no JSON form.
    json discarded(json::value_t::discarded);
    store.setValue("tab", discarded);
    // The marker sits inside an array here, so looking only at the outermost value would let it
    // through.
    store.setValue("list", json::array({1, discarded}));
    // A refused value is not a failed write: the flush still succeeds, and the file stays the same
    // byte for byte.
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(store.integer("tab"), 1);
    EXPECT_EQ(store.value("list"), std::nullopt);
    EXPECT_EQ(readFile(file_), before);
}

TEST_F(SettingsStoreTest, OpeningRemovesTemporariesOfAnInterruptedWrite)
{
    writeFile(file_, R"({"tab": 1})");
    // An unclosed object, as a write cut short would leave it. It must be deleted, neither read
    // nor set aside as corrupt.
    writeFile(folder_ / "settings.json.tmp-Ab12Cd", R"({"tab": 2)");
    // Another file's temporary has the same suffix, so cleaning has to go by the settings file's
    // own name too.
    writeFile(folder_ / "other.json.tmp-Ab12Cd", "not ours");
    SettingsStore store(file_);
    EXPECT_EQ(store.integer("tab"), 1);
    EXPECT_EQ(otherFiles(folder_), std::vector<std::string> {"other.json.tmp-Ab12Cd"});
}

TEST_F(SettingsStoreTest, ConcurrentWritersLeaveAConsistentFile)
{
    constexpr int writers = 4;
    constexpr int writesEach = 60;
    SettingsStore store(file_);
    std::atomic<bool> failed = false;
    std::atomic<bool> done = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < writers; ++t) {
        threads.emplace_back([&, t] {
            std::string key = "writer" + std::to_string(t);
            for (int i = 1; i <= writesEach; ++i) {
                store.setInteger(key, i);
                // Pass i stores i copies of the writer's key, for example three times "writer2" on
                // its third pass. A list with different names in it would therefore be a mix of
                // two writes.
                store.setTextArray("shared", std::vector<std::string>(static_cast<size_t>(i), key));
            }
        });
    }
    // A reader alongside only ever sees whole values.
    std::thread reader([&] {
        while (!done) {
            auto shared = store.textArray("shared");
            // Holds when some element differs from the first. The result goes into a flag that the
            // main thread checks after the join.
            if (shared && !shared->empty() && std::count(shared->begin(), shared->end(), shared->front()) != static_cast<long>(shared->size()))
                failed = true;
        }
    });
    for (auto& thread : threads)
        thread.join();
    // Set after the writers have joined, so the reader overlaps all their work, and before its own
    // join, which would otherwise wait forever.
    done = true;
    reader.join();
    EXPECT_FALSE(failed);
    ASSERT_TRUE(store.flush());

    auto onDisk = platform::parseObject(readFile(file_));
    ASSERT_TRUE(onDisk.has_value());
    for (int t = 0; t < writers; ++t)
        EXPECT_EQ(platform::integerMember(*onDisk, "writer" + std::to_string(t)), writesEach);
    // The last write on disk is the last one made: the file equals memory.
    EXPECT_EQ((*onDisk)["shared"], *store.value("shared"));
    // Each writer ends with a list of 60, so whichever of them wrote last, the surviving list has
    // 60 entries.
    EXPECT_EQ((*onDisk)["shared"].size(), static_cast<size_t>(writesEach));
    EXPECT_TRUE(otherFiles(folder_).empty());
}

// Runs the crash-writer helper with its stdout on a pipe.
class CrashWriter {
public:
    // Failures do not throw: they leave readEnd_ or pid_ at -1, and started() tells the caller.
    explicit CrashWriter(const fs::path& file)
    {
        int fds[2];
        // Close-on-exec keeps both original descriptors out of the helper. The duplicate made on
        // its stdout does not inherit the flag and survives.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        readEnd_ = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::string program = SETTINGS_CRASH_WRITER;
        std::string path = file.string();
        char* argv[] = {program.data(), path.data(), nullptr};
        // After a failed spawn the content of pid_ is unspecified, so it is reset before kill()
        // could use it.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        // The parent must also close its write end, below. Otherwise the pipe would stay open
        // after the helper's death, and next() would sit out its timeout instead of seeing the
        // end.
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }
    ~CrashWriter()
    {
        // Ends a helper left running when an assertion leaves the round early; does nothing if it
        // was already killed.
        kill();
        if (readEnd_ >= 0)
            ::close(readEnd_);
    }

    bool started() const { return pid_ > 0 && readEnd_ >= 0; }

    // Waits for the next reported value; nullopt when the helper stopped or
    // stayed silent for the whole timeout.
    std::optional<std::int64_t> next(int timeoutMs = 10000)
    {
        for (;;) {
            // Lines already buffered are served first. If one read brings "7\n8\n", this call
            // returns 7 and the next returns 8 without polling; a line without its newline waits
            // for more bytes.
            if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
                auto value = std::stoll(buffer_.substr(0, newline));
                buffer_.erase(0, newline + 1);
                return value;
            }
            // The timeout applies to each poll, not to the whole call. Poll also returns when the
            // other end closes; read() then gives 0, which ends the wait.
            pollfd fd {readEnd_, POLLIN, 0};
            if (::poll(&fd, 1, timeoutMs) <= 0)
                return std::nullopt;
            char chunk[4096];
            ssize_t count = ::read(readEnd_, chunk, sizeof chunk);
            if (count <= 0)
                return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(count));
        }
    }

    // Kills the helper and reaps it; returns whether SIGKILL ended it.
    bool kill()
    {
        // Signalling pid 0 or -1 would reach a whole process group or every process the user may
        // signal, so this guard must come first.
        if (pid_ <= 0)
            return false;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Once reaped, the number may be given to another process, so it is forgotten and a second
        // call does nothing.
        pid_ = -1;
        // False when the helper had already ended by itself, for example with exit code 2 after a
        // failed flush.
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    int readEnd_ = -1;
    std::string buffer_;
};

TEST_F(SettingsStoreTest, KillingAWriterAtRandomMomentsLeavesTheOldOrTheNewFile)
{
    // A large value makes each write long, so kills land inside writes.
    std::vector<std::string> robots;
    for (int i = 0; i < 2000; ++i)
        robots.push_back("192.168." + std::to_string(i / 254) + "." + std::to_string(i % 254 + 1));
    {
        // The scope ends before any helper starts, so the first one finds a complete file with
        // counter 0 and reports 1.
        SettingsStore store(file_);
        store.setTextArray("robots", robots);
        store.setText("last_ip", "192.168.1.21");
        store.setInteger("counter", 0);
    }
    std::mt19937 random(std::random_device {}());
    std::int64_t lastSeen = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CrashWriter writer(file_);
        ASSERT_TRUE(writer.started());
        // Zero reports lets the kill land while the helper is still starting or in its first
        // write.
        int reports = std::uniform_int_distribution<int>(0, 12)(random);
        for (int i = 0; i < reports; ++i) {
            auto value = writer.next();
            ASSERT_TRUE(value.has_value()) << "the writer stopped reporting";
            ASSERT_EQ(*value, lastSeen + 1);
            lastSeen = *value;
        }
        ASSERT_TRUE(writer.kill()) << "the writer ended before it was killed";
        // Reports already in the pipe are writes that completed.
        while (auto value = writer.next(0))
            lastSeen = *value;

        // Read without a store, which might tidy the folder or set a torn file aside and so hide
        // the damage.
        auto onDisk = platform::parseObject(readFile(file_));
        ASSERT_TRUE(onDisk.has_value()) << "torn settings file";
        auto counter = platform::integerMember(*onDisk, "counter");
        ASSERT_TRUE(counter.has_value());
        // The write in flight at the kill may or may not have landed.
        ASSERT_TRUE(*counter == lastSeen || *counter == lastSeen + 1) << *counter << " vs " << lastSeen;
        // Continues from the disk and not from the last report. If 7 was reported but 8 had
        // landed, the next helper loads 8 and reports 9 first.
        lastSeen = *counter;
        ASSERT_EQ(platform::textArrayValue((*onDisk)["robots"]), robots);
        ASSERT_EQ(platform::textMember(*onDisk, "last_ip"), "192.168.1.21");
    }
    // Opening once more removes what the last kill may have left, which the check of the folder
    // below relies on.
    SettingsStore store(file_);
    EXPECT_EQ(store.integer("counter"), lastSeen);
    EXPECT_TRUE(otherFiles(folder_).empty()) << "no corrupt copy, and leftovers are cleaned";
}

TEST_F(SettingsStoreTest, RelativeFileNameIsResolvedOnceAgainstTheWorkingFolder)
{
    // The working folder is changed in a fresh process, not in this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test binary again up to this statement, so the child has its
    // own fixture. std::_Exit skips destructors, which is why the body removes the folder itself.
    // After the move to "/", a name resolved anew would point at /settings.json, and the value 2
    // would be missing from file_.
    EXPECT_EXIT(
        {
            bool ok = ::chdir(folder_.c_str()) == 0;
            SettingsStore store("settings.json");
            store.setInteger("tab", 1);
            ok = ok && store.flush() && ::chdir("/") == 0;
            // Later writes still go to the folder the store was opened in.
            store.setInteger("tab", 2);
            ok = ok && store.flush() && SettingsStore(file_).integer("tab") == 2;
            std::error_code ignored;
            fs::remove_all(folder_, ignored);
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(SettingsStoreDefaultPathTest, FollowsTheUserConfigFolder)
{
    // GLib reads the variables once per process, hence a fresh one per case.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A set XDG_CONFIG_HOME wins over HOME; a null first entry unsets it, and the path falls back
    // to .config under HOME. Only the names are compared, so these folders need not exist.
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/zel-config", "/tmp/zel-config/zel-nivra/settings.json"},
        {nullptr, "/tmp/zel-home/.config/zel-nivra/settings.json"},
    };
    for (const auto& [configHome, expected] : cases) {
        EXPECT_EXIT(
            {
                ::setenv("HOME", "/tmp/zel-home", 1);
                if (configHome)
                    ::setenv("XDG_CONFIG_HOME", configHome, 1);
                else
                    ::unsetenv("XDG_CONFIG_HOME");
                std::_Exit(SettingsStore::defaultPath() == expected ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << (configHome ? configHome : "(unset)");
    }
}

}
