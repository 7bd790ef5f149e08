/*
 * Exercises SecureStore against a live keyring on the D-Bus session bus. The fixture hands out
 * keys private to this process and removes them after each test, while small helpers judge results
 * without printing secrets. One test looks at the keyring directly through keyringItems, past the
 * store, to see how an item is labelled. The last one needs no keyring: it runs in a child process
 * whose bus address leads nowhere and expects errors from all three store calls and an empty home
 * folder.
 */
#include "platform/store/SecureStore.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <gio/gio.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::SecureStore;
namespace fs = std::filesystem;

namespace {

// Secrets are compared, never printed: a failing expectation names the key
// and what was wrong, not the value.
bool holds(const platform::Result<std::optional<std::string>>& result, std::string_view secret)
{
    // The order matters: the value may be looked at only once the call is known to have succeeded
    // and to have found something.
    return result.ok() && result.value().has_value() && *result.value() == secret;
}

bool holdsNothing(const platform::Result<std::optional<std::string>>& result)
{
    // A failed call does not count as "nothing", so an unreachable keyring cannot pass for a
    // missing key.
    return result.ok() && !result.value().has_value();
}

std::string describe(const platform::Result<std::optional<std::string>>& result)
{
    if (!result.ok())
        return "error: " + result.error();
    return result.value() ? "a secret (not shown)" : "no secret";
}

// Tokens made up per test, so a leftover from an earlier run cannot pass for
// a fresh write.
std::string freshToken(std::string_view tag)
{
    // The process id tells runs apart and the counter tells calls apart, as in "tok-first-4242-1"
    // and "tok-second-4242-2". The counter has no lock, so call this from the test's main thread
    // only.
    static int counter = 0;
    return "tok-" + std::string(tag) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

class SecureStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body; TearDown still runs, with no
        // keys to remove.
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
            << "these tests need a private D-Bus session with an unlocked keyring "
               "(the test runner of ./run provides one)";
        keyPrefix_ = "fwtoken_test" + std::to_string(::getpid()) + "_";
    }
    void TearDown() override
    {
        // Runs after a failed assertion too. Results are dropped because a test may have removed a
        // key itself or never stored anything under it.
        for (const auto& key : used_)
            (void)store_.remove(key);
    }

    // Notes the key for removal before the test can store anything under it. Keys put together by
    // hand, without this method, are not cleaned up. The caller gets a copy, since a later
    // push_back may move the strings in the vector.
    std::string key(std::string_view id)
    {
        used_.push_back(keyPrefix_ + std::string(id));
        return used_.back();
    }

    SecureStore store_;
    std::string keyPrefix_;
    std::vector<std::string> used_;
};

TEST_F(SecureStoreTest, SetGetReplaceAndRemove)
{
    const auto abc = key("abc");
    // A key that was never stored is a success without a value, not an error.
    auto missing = store_.get(abc);
    EXPECT_TRUE(holdsNothing(missing)) << describe(missing);

    const auto first = freshToken("first");
    auto stored = store_.set(abc, first);
    ASSERT_TRUE(stored.ok()) << stored.error();
    auto read = store_.get(abc);
    EXPECT_TRUE(holds(read, first)) << describe(read);

    const auto second = freshToken("second");
    ASSERT_TRUE(store_.set(abc, second).ok());
    read = store_.get(abc);
    EXPECT_TRUE(holds(read, second)) << "the replacement is read back; got " << describe(read);
    // A fresh store object sees the same keyring.
    read = SecureStore().get(abc);
    EXPECT_TRUE(holds(read, second)) << describe(read);

    auto removed = store_.remove(abc);
    ASSERT_TRUE(removed.ok()) << removed.error();
    read = store_.get(abc);
    EXPECT_TRUE(holdsNothing(read)) << "after remove: " << describe(read);
    removed = store_.remove(abc);
    EXPECT_TRUE(removed.ok()) << "removing twice is fine: " << removed.error();
}

TEST_F(SecureStoreTest, KeysDoNotCollide)
{
    // Prefixes of one another and look-alikes.
    const std::vector<std::string> keys = {key("ab"), key("abc"), key("abcd"), key("ABC"),
                                           key("192.168.1.21"), key("192.168.1.2"), key("")};
    std::vector<std::string> tokens;
    for (const auto& k : keys) {
        tokens.push_back(freshToken("k"));
        ASSERT_TRUE(store_.set(k, tokens.back()).ok()) << k;
    }
    // Reading starts only after every key is written, so a key that overwrote another one's item
    // shows up here.
    for (size_t i = 0; i < keys.size(); ++i) {
        auto read = store_.get(keys[i]);
        EXPECT_TRUE(holds(read, tokens[i])) << keys[i] << ": " << describe(read);
    }
    // This is "abc", which extends "ab" and is itself extended by "abcd"; removing it must leave
    // both neighbours in place.
    ASSERT_TRUE(store_.remove(keys[1]).ok());
    for (size_t i = 0; i < keys.size(); ++i) {
        auto read = store_.get(keys[i]);
        if (i == 1)
            EXPECT_TRUE(holdsNothing(read)) << keys[i] << ": " << describe(read);
        else
            EXPECT_TRUE(holds(read, tokens[i])) << keys[i] << ": " << describe(read);
    }
}

TEST_F(SecureStoreTest, SecretsRoundTripExactly)
{
    const std::vector<std::string> secrets = {
        "",
        " padded token with spaces ",
        "Mã ghép đôi 🤖",
        "line\nbreak\ttab",
        std::string(4096, 'x') + "end",
    };
    // All secrets go under one key, so each write after the first also replaces a value of another
    // length. The "end" after 4096 filler characters reveals a long secret that was cut short.
    const auto k = key("exact");
    for (size_t i = 0; i < secrets.size(); ++i) {
        ASSERT_TRUE(store_.set(k, secrets[i]).ok()) << "secret #" << i;
        auto read = store_.get(k);
        EXPECT_TRUE(holds(read, secrets[i])) << "secret #" << i << ": " << describe(read);
    }
}

TEST_F(SecureStoreTest, TextsThatCannotBeStoredWholeAreRefused)
{
    // Registered through key(), so if a refused text did get stored under its shortened key,
    // TearDown would still remove it.
    const auto plain = key("plain");
    const std::string secret = "s3cr3t-" + freshToken("refused");
    struct Case {
        const char* name;
        std::string key;
        std::string secret;
    };
    // The explicit lengths keep the NUL bytes: built from the bare literal, std::string would stop
    // at the first one. The byte 0xff never occurs in UTF-8, and 0xc3 opens a two-byte sequence
    // that is left unfinished here.
    const Case cases[] = {
        {"NulInKey", plain + std::string("\0x", 2), secret},
        {"InvalidUtf8Key", plain + "\xff", secret},
        {"NulInSecret", plain, secret + std::string("\0tail", 5)},
        {"InvalidUtf8Secret", plain, secret + "\xc3"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto stored = store_.set(testCase.key, testCase.secret);
        ASSERT_FALSE(stored.ok());
        EXPECT_FALSE(stored.error().empty());
        // Every row's secret begins with this common part, so the search also catches an error
        // text that quotes a longer variant.
        EXPECT_EQ(stored.error().find(secret), std::string::npos) << "the error text must not hold the secret";
        // Nothing was stored cut short under the plain key.
        EXPECT_TRUE(holdsNothing(store_.get(plain)));
    }
    // Reading and removing must refuse such keys as well, rather than act on the part before the
    // bad byte.
    EXPECT_FALSE(store_.get(plain + std::string("\0x", 2)).ok());
    EXPECT_FALSE(store_.remove(plain + "\xff").ok());
}

struct KeyringItem {
    std::string label;
    std::string schema;
};

// Asks the Secret Service itself over D-Bus, past the store, for the items
// whose "key" attribute is `key`. A GVariant property read; libsecret's own
// item objects are avoided, as they leak a few bytes per item (seen with
// libsecret 0.20.5 under LeakSanitizer).
std::vector<KeyringItem> keyringItems(const std::string& key, std::string& error)
{
    std::vector<KeyringItem> items;
    GError* rawError = nullptr;
    // Returns a reference to a connection shared across the process, so each way out below has to
    // release it once.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &rawError);
    if (!bus) {
        error = rawError->message;
        g_error_free(rawError);
        return items;
    }
    GVariantBuilder attributes;
    // The builder needs no clearing: g_variant_new consumes it for the "a{ss}" part, and the call
    // in turn takes over the floating tuple.
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "key", key.c_str());
    GVariant* found = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service", "SearchItems", g_variant_new("(a{ss})", &attributes),
        G_VARIANT_TYPE("(aoao)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &rawError);
    if (!found) {
        error = rawError->message;
        g_error_free(rawError);
        g_object_unref(bus);
        return items;
    }
    // The reply holds two lists of paths, unlocked items first, then locked ones. Only the
    // unlocked list is walked, so an item in a locked collection is not counted. Both iterators
    // are allocated by g_variant_get and have to be freed.
    GVariantIter* unlocked = nullptr;
    GVariantIter* locked = nullptr;
    g_variant_get(found, "(aoao)", &unlocked, &locked);
    const gchar* path = nullptr;
    // "&o" lends a pointer into the reply instead of copying, so the reply must stay alive until
    // the loop ends and the path must not be freed.
    while (g_variant_iter_next(unlocked, "&o", &path)) {
        KeyringItem item;
        for (const char* property : {"Label", "Attributes"}) {
            GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path,
                "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.freedesktop.Secret.Item", property),
                G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            // An unreadable property leaves its field empty, yet the item is still added, so the
            // number of items stays right.
            if (!reply)
                continue;
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            if (g_str_equal(property, "Label")) {
                item.label = g_variant_get_string(value, nullptr);
            } else {
                // Points into the attributes value, so the text is copied into the item before
                // that value is released below.
                const gchar* schema = nullptr;
                if (g_variant_lookup(value, "xdg:schema", "&s", &schema))
                    item.schema = schema;
            }
            g_variant_unref(value);
            g_variant_unref(reply);
        }
        items.push_back(std::move(item));
    }
    g_variant_iter_free(unlocked);
    g_variant_iter_free(locked);
    g_variant_unref(found);
    g_object_unref(bus);
    return items;
}

TEST_F(SecureStoreTest, KeyringItemIsLabelledWithTheKeyOnly)
{
    const auto k = key("label");
    const auto secret = freshToken("label");
    ASSERT_TRUE(store_.set(k, secret).ok());
    ASSERT_TRUE(store_.set(k, freshToken("label")).ok()) << "a replacement adds no second item";

    std::string error;
    auto items = keyringItems(k, error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NE(items[0].label.find(k), std::string::npos) << items[0].label;
    // Tokens from freshToken start with "tok-". The key in the label holds "fwtoken_", which does
    // not contain that text, so the key alone cannot trip this check.
    EXPECT_EQ(items[0].label.find("tok-"), std::string::npos) << "the label must not hold the secret";
    EXPECT_EQ(items[0].schema, "vn.zelnivra.Token");
}

TEST_F(SecureStoreTest, UsableFromSeveralThreadsAtOnce)
{
    constexpr int threads = 4;
    constexpr int rounds = 8;
    // Filled before any thread starts, because key() changes the fixture's list without a lock.
    // The workers only read it.
    std::vector<std::string> keys;
    for (int t = 0; t < threads; ++t)
        keys.push_back(key("thread" + std::to_string(t)));
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The index is captured by value because the loop goes on changing it; everything else is
        // shared by reference and outlives the workers, which are joined below.
        workers.emplace_back([&, t] {
            SecureStore store;
            for (int round = 0; round < rounds; ++round) {
                // Built from the thread's own key and round instead of freshToken, whose counter
                // is not synchronised. No other worker writes this key, so the read that follows
                // must give this very token.
                std::string token = keys[t] + "-round" + std::to_string(round);
                if (!store.set(keys[t], token).ok() || !holds(store.get(keys[t]), token))
                    ++mismatches;
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(mismatches, 0);
    for (int t = 0; t < threads; ++t)
        EXPECT_TRUE(holds(store_.get(keys[t]), keys[t] + "-round" + std::to_string(rounds - 1))) << keys[t];
}

bool folderIsEmpty(const fs::path& folder)
{
    std::error_code error;
    // When the folder cannot be opened, the iterator also equals the end iterator, so the error
    // code is needed to keep a failed look from counting as empty.
    return fs::recursive_directory_iterator(folder, error) == fs::recursive_directory_iterator() && !error;
}

TEST(SecureStoreWithoutKeyringTest, EveryCallFailsAndNothingIsWritten)
{
    // GLib keeps its session bus for the life of a process, so the store
    // meets the missing bus in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // In a scope of its own, so the folder goes before the exit.
            int outcome = [] {
                test::TempFolder home { "zel-nobus" };
                ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home / "no-bus-here").string()).c_str(), 1);
                ::setenv("HOME", home.path().c_str(), 1);
                ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
                ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
                ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
                const std::string secret = "nobus-secret-value";
                // Created only after the environment points to the missing bus and the temporary
                // folders, so that all its work happens under those settings.
                SecureStore store;
                auto stored = store.set("fwtoken_abc", secret);
                auto read = store.get("fwtoken_abc");
                auto removed = store.remove("fwtoken_abc");
                if (stored.ok() || stored.error().empty() || stored.error().find(secret) != std::string::npos)
                    return 1;
                if (read.ok() || read.error().empty())
                    return 2;
                if (removed.ok() || removed.error().empty())
                    return 3;
                // Has to be checked while the folder still exists. Home and the XDG folders all
                // lie inside it, so a file written to any of them as a fallback gives 4.
                return folderIsEmpty(home.path()) ? 0 : 4;
            }();
            std::_Exit(outcome);
        },
        testing::ExitedWithCode(0), "")
        << "1: set did not fail cleanly, 2: get, 3: remove, 4: something was written to disk";
}

}
