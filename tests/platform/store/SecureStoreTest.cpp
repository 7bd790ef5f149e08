#include "platform/store/SecureStore.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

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
    return result.ok() && result.value().has_value() && *result.value() == secret;
}

bool holdsNothing(const platform::Result<std::optional<std::string>>& result)
{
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
    static int counter = 0;
    return "tok-" + std::string(tag) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

class SecureStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
            << "these tests need a private D-Bus session with an unlocked keyring "
               "(the test runner of ./run provides one)";
        keyPrefix_ = "fwtoken_test" + std::to_string(::getpid()) + "_";
    }
    void TearDown() override
    {
        for (const auto& key : used_)
            (void)store_.remove(key);
    }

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
    for (size_t i = 0; i < keys.size(); ++i) {
        auto read = store_.get(keys[i]);
        EXPECT_TRUE(holds(read, tokens[i])) << keys[i] << ": " << describe(read);
    }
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
    const auto k = key("exact");
    for (size_t i = 0; i < secrets.size(); ++i) {
        ASSERT_TRUE(store_.set(k, secrets[i]).ok()) << "secret #" << i;
        auto read = store_.get(k);
        EXPECT_TRUE(holds(read, secrets[i])) << "secret #" << i << ": " << describe(read);
    }
}

TEST_F(SecureStoreTest, TextsThatCannotBeStoredWholeAreRefused)
{
    const auto plain = key("plain");
    const std::string secret = "s3cr3t-" + freshToken("refused");
    struct Case {
        const char* name;
        std::string key;
        std::string secret;
    };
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
        EXPECT_EQ(stored.error().find(secret), std::string::npos) << "the error text must not hold the secret";
        // Nothing was stored cut short under the plain key.
        EXPECT_TRUE(holdsNothing(store_.get(plain)));
    }
    EXPECT_FALSE(store_.get(plain + std::string("\0x", 2)).ok());
    EXPECT_FALSE(store_.remove(plain + "\xff").ok());
}

TEST_F(SecureStoreTest, KeyringItemIsLabelledWithTheKeyOnly)
{
    const auto k = key("label");
    const auto secret = freshToken("label");
    ASSERT_TRUE(store_.set(k, secret).ok());

    static const SecretSchema schema = {
        "vn.zelnivra.Token", SECRET_SCHEMA_NONE, {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SecretSchemaAttributeType(0)}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    GError* error = nullptr;
    GList* items = secret_password_search_sync(&schema, SECRET_SEARCH_ALL, nullptr, &error, "key", k.c_str(), nullptr);
    ASSERT_EQ(error, nullptr) << error->message;
    ASSERT_EQ(g_list_length(items), 1u);
    auto* item = SECRET_RETRIEVABLE(items->data);
    gchar* label = secret_retrievable_get_label(item);
    std::string labelText = label ? label : "";
    g_free(label);
    GHashTable* attributes = secret_retrievable_get_attributes(item);
    std::string schemaName = static_cast<const char*>(g_hash_table_lookup(attributes, "xdg:schema"));
    g_hash_table_unref(attributes);
    g_list_free_full(items, g_object_unref);

    EXPECT_NE(labelText.find(k), std::string::npos) << labelText;
    EXPECT_EQ(labelText.find(secret), std::string::npos) << "the label must not hold the secret";
    EXPECT_EQ(schemaName, "vn.zelnivra.Token");
}

TEST_F(SecureStoreTest, UsableFromSeveralThreadsAtOnce)
{
    constexpr int threads = 4;
    constexpr int rounds = 8;
    std::vector<std::string> keys;
    for (int t = 0; t < threads; ++t)
        keys.push_back(key("thread" + std::to_string(t)));
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            SecureStore store;
            for (int round = 0; round < rounds; ++round) {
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
    return fs::recursive_directory_iterator(folder, error) == fs::recursive_directory_iterator() && !error;
}

TEST(SecureStoreWithoutKeyringTest, EveryCallFailsAndNothingIsWritten)
{
    // GLib keeps its session bus for the life of a process, so the store
    // meets the missing bus in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string home = (fs::temp_directory_path() / "zel-nobus-XXXXXX").string();
            if (!::mkdtemp(home.data()))
                std::_Exit(10);
            ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home + "/no-bus-here").c_str(), 1);
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
            ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
            const std::string secret = "nobus-secret-value";
            SecureStore store;
            auto stored = store.set("fwtoken_abc", secret);
            auto read = store.get("fwtoken_abc");
            auto removed = store.remove("fwtoken_abc");
            int outcome = 0;
            if (stored.ok() || stored.error().empty() || stored.error().find(secret) != std::string::npos)
                outcome = 1;
            else if (read.ok() || read.error().empty())
                outcome = 2;
            else if (removed.ok() || removed.error().empty())
                outcome = 3;
            else if (!folderIsEmpty(home))
                outcome = 4;
            fs::remove_all(home);
            std::_Exit(outcome);
        },
        testing::ExitedWithCode(0), "")
        << "1: set did not fail cleanly, 2: get, 3: remove, 4: something was written to disk";
}

}
