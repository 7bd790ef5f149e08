// Update runs on a desktop whose keyring is locked when the run starts: the
// keyring asks the user to unlock it, and the window must go on drawing
// while the question is up, however long the user takes to answer.
//
// The process gets a session bus and a keyring daemon of its own, with a
// prompter that answers in the user's place after a pause the test sets.

#include "FirmwareHarness.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#define GCR_API_SUBJECT_TO_CHANGE
#include <gcr/gcr-base.h>
#include <glib.h>
#include <libsecret/secret.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* keyringPassword = "locked-keyring-test";
// How long the prompter leaves each question up before answering it.
constexpr guint answerDelayMs = 1500;

struct Child {
    GPid pid = 0;
    int out = -1;
};

Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, bool withInput, int* input)
{
    std::vector<char*> args;
    for (auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    gchar** env = g_get_environ();
    for (auto& entry : extraEnv) {
        auto equals = entry.find('=');
        env = g_environ_setenv(env, entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), TRUE);
    }
    Child child;
    GError* error = nullptr;
    // The daemons end with the test process, even one that crashes, and hold
    // none of the runner's pipes. They are its own children (GLib would
    // otherwise start them through a go-between that exits at once, which
    // their parent-death signal would then follow).
    auto endWithParent = [](gpointer) { ::prctl(PR_SET_PDEATHSIG, SIGTERM); };
    const auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD);
    if (!g_spawn_async_with_pipes(nullptr, args.data(), env, flags,
            endWithParent, nullptr, &child.pid,
            withInput ? input : nullptr, &child.out, nullptr, &error)) {
        fprintf(stderr, "cannot start %s: %s\n", argv[0].c_str(), error->message);
        std::abort();
    }
    g_strfreev(env);
    return child;
}

std::string firstLine(int fd)
{
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// Waits, on a context of its own, until `name` has an owner on the session bus.
bool waitForOwner(const char* name, guint timeoutMs)
{
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    bool owned = false;
    bool timedOut = false;
    guint watch = g_bus_watch_name(G_BUS_TYPE_SESSION, name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer owned) { *static_cast<bool*>(owned) = true; },
        nullptr, &owned, nullptr);
    GSource* timeout = g_timeout_source_new(timeoutMs);
    g_source_set_callback(timeout, [](gpointer timedOut) { *static_cast<bool*>(timedOut) = true; return gboolean(G_SOURCE_REMOVE); },
        &timedOut, nullptr);
    g_source_attach(timeout, context);
    while (!owned && !timedOut)
        g_main_context_iteration(context, TRUE);
    g_source_destroy(timeout);
    g_source_unref(timeout);
    g_bus_unwatch_name(watch);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return owned;
}

// A session bus, a prompter and a keyring daemon whose login keyring opens
// with keyringPassword, made before the first test asks GLib for the bus.
class PrivateKeyring final : public testing::Environment {
public:
    void SetUp() override
    {
        const fs::path& folder = temp_.emplace("zel-keyring").path();
        fs::create_directories(folder / "runtime");
        fs::permissions(folder / "runtime", fs::perms::owner_all);

        bus_ = spawn({ "dbus-daemon", "--session", "--nofork", "--print-address=1" }, {}, false, nullptr);
        const std::string address = firstLine(bus_.out);
        if (address.empty())
            std::abort();
        g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);

        const std::string prompter = gcr_mock_prompter_start();
        int input = -1;
        keyring_ = spawn({ "gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock" },
            { "HOME=" + folder.string(), "XDG_DATA_HOME=" + (folder / "data").string(),
              "XDG_RUNTIME_DIR=" + (folder / "runtime").string(), "GNOME_KEYRING_TEST_PROMPTER=" + prompter },
            true, &input);
        (void)!::write(input, keyringPassword, strlen(keyringPassword));
        ::close(input);
        if (!waitForOwner("org.freedesktop.secrets", 10000)) {
            fprintf(stderr, "the keyring daemon did not come up on the private bus\n");
            std::abort();
        }
    }

    void TearDown() override
    {
        gcr_mock_prompter_stop();
        for (const Child& child : { keyring_, bus_ }) {
            ::kill(child.pid, SIGTERM);
            ::waitpid(child.pid, nullptr, 0);
            ::close(child.out);
        }
        temp_.reset();
    }

private:
    // Made in SetUp and gone in TearDown: the test framework never destroys
    // its environments.
    std::optional<test::TempFolder> temp_;
    Child bus_;
    Child keyring_;
};

[[maybe_unused]] auto* const environment = testing::AddGlobalTestEnvironment(new PrivateKeyring);

void lockTheDefaultKeyring()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_TRUE(service) << error->message;
    SecretCollection* collection
        = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_TRUE(collection) << (error ? error->message : "no default keyring");
    GList* objects = g_list_append(nullptr, collection);
    const bool locked = secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
    ASSERT_TRUE(locked) << error->message;
}

class FirmwareLockedKeyringTest : public testing::Test {
protected:
    void SetUp() override
    {
        gcr_mock_prompter_set_delay_msec(answerDelayMs);
        const std::string token = "tok-" + fwtest::freshRobotId();
        ASSERT_TRUE(h.startRobot("token=" + token));
        ASSERT_TRUE(h.startService());
        h.storeToken(token);
        ASSERT_EQ(h.storedToken(), token);
        keptToken = token;
        lockTheDefaultKeyring();
    }

    // Waits for the unlock question and counts the main loop's turns while
    // it is up: a window that goes on drawing turns its loop many times in
    // the pause before the answer.
    int mainLoopTurnsWhileTheQuestionIsUp()
    {
        if (!h.runUntilSeenAcrossThreads([] { return gcr_mock_prompter_is_prompting() != FALSE; }, 10s))
            return -1;
        int turns = 0;
        guint tick = g_timeout_add(20, [](gpointer turns) { ++*static_cast<int*>(turns); return gboolean(G_SOURCE_CONTINUE); }, &turns);
        h.runUntilSeenAcrossThreads([] { return !gcr_mock_prompter_is_prompting(); }, 10s);
        g_source_remove(tick);
        return turns;
    }

    fwtest::FirmwareHarness h;
    std::string keptToken;
};

TEST_F(FirmwareLockedKeyringTest, TheKeptTokenIsReadOnceTheUserUnlocksWhileTheWindowGoesOnDrawing)
{
    gcr_mock_prompter_expect_password_ok(keyringPassword, nullptr);
    h.startUpdate();
    ASSERT_TRUE(h.confirm());

    const int turns = mainLoopTurnsWhileTheQuestionIsUp();
    ASSERT_GE(turns, 0) << "no turn of the main loop saw the keyring ask to be unlocked";
    EXPECT_GE(turns, 20) << "the main loop stood still while the keyring asked to be unlocked";
    EXPECT_TRUE(h.robotLines("PAIR " + h.address).empty()) << "the pairing waits for the keyring's answer";

    auto outcome = h.waitForOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->message, "✅ Robot đã chạy firmware 1.1.0.");
    EXPECT_TRUE(h.robotLines("PAIR " + h.address).empty()) << "the kept token was used, with no new pairing";
    EXPECT_FALSE(gcr_mock_prompter_is_expecting());
}

TEST_F(FirmwareLockedKeyringTest, AnUnlockTheUserDeclinesCostsAPairingWhoseTokenIsKeptOnceUnlocked)
{
    gcr_mock_prompter_expect_password_cancel();
    h.startUpdate();
    ASSERT_TRUE(h.confirm());
    ASSERT_GE(mainLoopTurnsWhileTheQuestionIsUp(), 20);

    // Keeping the new token asks again; this time the user unlocks, and the
    // download does not wait for it.
    gcr_mock_prompter_expect_password_ok(keyringPassword, nullptr);
    ASSERT_TRUE(h.pairAsUser());
    EXPECT_GE(mainLoopTurnsWhileTheQuestionIsUp(), 20) << "keeping the token held the main loop";
    auto outcome = h.waitForOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->message, "✅ Robot đã chạy firmware 1.1.0.");
    EXPECT_FALSE(gcr_mock_prompter_is_expecting());
    auto kept = h.storedToken();
    ASSERT_TRUE(kept);
    EXPECT_NE(*kept, keptToken) << "the pairing's token replaced the old one";
}

}
