/*
 * Checks what a hosted page does not get from the web view, such as fullscreen, pointer lock or a
 * login, and what the user sees when the page's web process dies. The fixture serves a start page
 * with buttons for such requests and a page whose frame is answered with 401. A page reports the
 * outcome in its title, which the tests wait for, while the fixture gathers the host's errors and
 * counts the login requests and the credentials sent with them. The context menu is checked partly
 * without a page, by filtering a menu built in the test.
 */
#include "HostedPageTest.h"

#include "support/RunLoop.h"

#include "Common/AppTexts.h"
#include "platform/gtk/web/ContextMenuFilter.h"
#include "platform/process/ProcessReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace webtest;

// Depth first, whether a widget of a type whose name holds `part` is under
// `root`: WebKit shows its own dialogs as children of the web view.
bool hasDescendant(GtkWidget* root, const std::string& part)
{
    // The root itself is not tested, only what is below it. Searching by a part of the type's name
    // also finds types that have no public header to check against.
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (std::string(G_OBJECT_TYPE_NAME(child)).find(part) != std::string::npos || hasDescendant(child, part))
            return true;
    }
    return false;
}

class WebKitPageLimitsTest : public HostedPageTest {
protected:
    void SetUp() override
    {
        HostedPageTest::SetUp();
        // Set before open(), so that an error during the first load is caught too.
        host_->onError = [this](const std::string& text) { errors_.push_back(text); };
        // A refusal can come in two ways: the call throws at once, or its promise is rejected
        // later. Both end in the same title, so the test need not know which one happened.
        server_.page("/", "<!doctype html><title>Trang khách</title>"
                          "<button id=full onclick=\"fullscreen()\">⛶</button>"
                          "<script>function fullscreen() {"
                          "  const refused = () => document.title = 'bị từ chối';"
                          "  try { document.body.requestFullscreen().then(() => document.title = 'toàn màn hình', refused); }"
                          "  catch (e) { refused(); } }</script>"
                          "<button id=lock onclick=\"document.body.requestPointerLock()\">🔒</button>");
        // Runs on a thread of the server, which is why the counters are atomic. "no-store" keeps a
        // repeated load from being answered out of the cache, so each visit to /framed shows in
        // loginRequests_.
        server_.server().Get("/login", [this](const httplib::Request& request, httplib::Response& response) {
            ++loginRequests_;
            if (request.has_header("Authorization"))
                ++credentialsSent_;
            response.status = 401;
            response.set_header("Cache-Control", "no-store");
            response.set_header("WWW-Authenticate", "Basic realm=\"Khu riêng\"");
            response.set_content("<title>401</title>cần đăng nhập", "text/html; charset=utf-8");
        });
        // The frame's load event also fires for the 401 page. Waiting for 'khung xong' therefore
        // means waiting until the login was refused and its body shown.
        server_.page("/framed", "<!doctype html><title>Khung</title>"
                                "<iframe src=/login onload=\"document.title = 'khung xong'\"></iframe>");
        open("Trang khách");
    }

    // Takes a bare id, not a selector. An id that the page lacks makes the script throw, and the
    // assertion fails.
    void click(const std::string& id)
    {
        ASSERT_TRUE(evaluate(page_, "document.getElementById('" + id + "').click(); true"));
    }

    // As the out-of-memory killer would: the page's web process is gone.
    void killWebProcess()
    {
        std::vector<pid_t> killed;
        for (const auto& process : platform::processTree(::getpid())) {
            // Linux keeps 15 characters of a process name, so "WebKitWebProcess", which has 16,
            // reads as "WebKitWebProces". The search starts at the test's own process, so web
            // processes of other programs are left alone.
            if (process.name.starts_with("WebKitWebProces")) {
                ::kill(process.pid, SIGKILL);
                killed.push_back(process.pid);
            }
        }
        // With nothing killed, the wait below could only run into its timeout; this names the
        // reason instead.
        ASSERT_FALSE(killed.empty());
        // The view learns of the death through the main loop, some time after the signal was sent.
        ASSERT_TRUE(test::runUntil([&] { return view_->isWebContentProcessTerminated(); }));
    }

    std::vector<std::string> errors_;
    std::atomic<int> loginRequests_ { 0 };
    std::atomic<int> credentialsSent_ { 0 };
};

// A screen reader names the view by its page's title, and a page may make
// that title as long as it likes. "ệ" takes three bytes: the cut falls inside
// one and leaves it out whole.
TEST_F(WebKitPageLimitsTest, AScreenReaderGetsAPagesTitleCutAtACharacterBoundary)
{
    // 341 characters of three bytes make 1023 bytes, and one more would end at byte 1026. This is
    // the name that a cut at 1024 or 1025 bytes has to leave.
    std::string spoken;
    for (int i = 0; i < 341; ++i)
        spoken += "ệ";
    auto nameDiffers = [&] {
        // GTK returns null if the label equals `spoken`, otherwise the present value as a string
        // that the caller frees. An empty optional therefore means that the name is as expected.
        char* name = gtk_test_accessible_check_property(GTK_ACCESSIBLE(page_), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str());
        std::optional<std::string> differs;
        if (name)
            differs = name;
        g_free(name);
        return differs;
    };
    ASSERT_TRUE(evaluate(page_, "document.title = 'ệ'.repeat(100000); true"));
    // The result of the wait is dropped on purpose: if the name never matches, the check below
    // fails and reports its length.
    test::runUntil([&] { return !nameDiffers(); });
    auto differs = nameDiffers();
    // The message is put together only on failure, when `differs` holds a value.
    EXPECT_FALSE(differs) << "the view is named with " << differs->size() << " bytes";
}

TEST_F(WebKitPageLimitsTest, FullscreenOnAClickIsRefused)
{
    click("full");
    ASSERT_TRUE(waitForTitle(page_, "bị từ chối"));
    // "null" is the JSON text of the page's answer; a script that failed would give no value at
    // all.
    EXPECT_EQ(evaluate(page_, "document.fullscreenElement"), "null");
    EXPECT_FALSE(gtk_window_is_fullscreen(window_->window()));
}

TEST_F(WebKitPageLimitsTest, PointerLockOnAClickIsRefused)
{
    // Both outcomes write a title, so a lock that was granted would show as the wrong title. The
    // listeners are in place before the click.
    ASSERT_TRUE(evaluate(page_, "document.addEventListener('pointerlockerror', () => document.title = 'khoá bị từ chối');"
                                "document.addEventListener('pointerlockchange', () => document.title = 'đã khoá'); true"));
    click("lock");
    ASSERT_TRUE(waitForTitle(page_, "khoá bị từ chối"));
    EXPECT_EQ(evaluate(page_, "document.pointerLockElement"), "null");
}

// A login asked of the app by a frame gets no credential: no dialog of
// WebKit's, the frame shows the server's refusal, and nothing is kept for
// the next load to send without a question.
TEST_F(WebKitPageLimitsTest, ALoginChallengeGetsNoDialogAndNoCredential)
{
    view_->load({ server_.url("/framed") });
    ASSERT_TRUE(waitForTitle(page_, "khung xong"));
    // A dialog would arrive through the main loop, so it gets the chance to appear before it is
    // looked for.
    test::drainMainLoop();
    EXPECT_FALSE(hasDescendant(GTK_WIDGET(page_), "Authentication"));
    EXPECT_EQ(evaluate(page_, "document.querySelector('iframe').contentDocument.title"), "\"401\"");
    // One request only: the refusal was not followed by a second attempt.
    EXPECT_EQ(loginRequests_, 1);

    // Going back to the start page changes the title. Without this step it would still read 'khung
    // xong', and the next wait for it would end before the second load had done anything.
    view_->load({ server_.url("/") });
    ASSERT_TRUE(waitForTitle(page_, "Trang khách"));
    view_->load({ server_.url("/framed") });
    ASSERT_TRUE(waitForTitle(page_, "khung xong"));
    EXPECT_EQ(loginRequests_, 2);
    EXPECT_EQ(credentialsSent_, 0);
    auto* session = webkit_web_view_get_network_session(page_);
    EXPECT_FALSE(webkit_network_session_get_persistent_credential_storage_enabled(session)) << "nothing goes to the keyring";
    EXPECT_TRUE(errors_.empty());
}

TEST_F(WebKitPageLimitsTest, TheContextMenuOffersNoDownloadFullscreenOrNewWindow)
{
    // Each action is paired with whether the filter lets it stay in the menu.
    const std::pair<WebKitContextMenuAction, bool> actions[] = {
        { WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, false },
        { WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, false },
        { WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, false },
        { WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, false },
        { WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, true },
        { WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, false },
        { WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, false },
        { WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, false },
        { WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, false },
        { WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, false },
        { WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, false },
        { WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, true },
        { WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, true },
        { WEBKIT_CONTEXT_MENU_ACTION_RELOAD, true },
        { WEBKIT_CONTEXT_MENU_ACTION_COPY, true },
        { WEBKIT_CONTEXT_MENU_ACTION_PASTE, true },
        { WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, true },
        { WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, true },
        { WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, true },
        { WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, true },
    };
    for (auto [action, offered] : actions) {
        // All rows share one line of code, so the action's number is what tells them apart in a
        // failure.
        SCOPED_TRACE(action);
        EXPECT_EQ(gtkui::ContextMenuFilter::offers(action), offered);
    }

    // A link's menu as WebKit makes it, then as the page gets it: the dead
    // items gone, and the separators that held them apart with them.
    auto* menu = webkit_context_menu_new();
    // NO_ACTION stands for a separator here, and a separator also reads back as NO_ACTION in the
    // list below.
    for (auto action : { WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
                         WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
                         WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
                         WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
                         WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK }) {
        webkit_context_menu_append(menu, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION ? webkit_context_menu_item_new_separator()
                                                                                       : webkit_context_menu_item_new_from_stock_action(action));
    }
    // The menu goes in as open, download link, copy link, separator, download image, separator,
    // copy, separator, download video. Without the downloads two separators meet and one is left
    // at the end; what remains is open, copy link, separator, copy.
    gtkui::ContextMenuFilter::apply(menu);
    std::vector<WebKitContextMenuAction> left;
    for (GList* link = webkit_context_menu_get_items(menu); link; link = link->next)
        left.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(link->data)));
    EXPECT_EQ(left, (std::vector<WebKitContextMenuAction> { WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
                                                            WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_COPY }));
    g_object_unref(menu);
}

// The view says so in place of the frozen page, the failure is counted, and
// the reload pill's reload reaches the server and shows the page again.
TEST_F(WebKitPageLimitsTest, AKilledWebProcessIsToldAndTheReloadBringsThePageBack)
{
    // The fixture's own load has already been counted, so the reload is measured against this
    // number.
    int before = server_.requests();
    killWebProcess();
    EXPECT_EQ(errors_, std::vector<std::string> { AppTexts::web::pageStopped });
    EXPECT_EQ(gtk_widget_get_opacity(GTK_WIDGET(page_)), 0) << "the frozen page is not shown";
    EXPECT_FALSE(gtk_widget_get_can_target(GTK_WIDGET(page_))) << "nor clicked";
    // Looked for under the engine's widget and not under page_, whose opacity of 0 would hide its
    // children as well.
    EXPECT_TRUE(hasDescendant(gtkui::WebKitEngine::of(*view_)->widget(), "GtkLabel"));
    saveScreenshot(gtkui::WebKitEngine::of(*view_)->widget(), "web-process-ended");

    view_->reload();
    ASSERT_TRUE(waitForTitle(page_, "Trang khách"));
    // The start page has no frame, so one load of it is exactly one request.
    EXPECT_EQ(server_.requests(), before + 1) << "the reload reached the server";
    EXPECT_EQ(gtk_widget_get_opacity(GTK_WIDGET(page_)), 1);
    EXPECT_TRUE(gtk_widget_get_can_target(GTK_WIDGET(page_)));
    EXPECT_EQ(evaluate(page_, "document.getElementById('full') !== null"), "true");
    // Still the one error from the kill: the reload added none.
    EXPECT_EQ(errors_.size(), 1u);
}

}
