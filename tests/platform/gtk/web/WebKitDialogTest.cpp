/*
 * Checks the dialogs and microphone requests of a real page from both ends: what the user is shown
 * and what the page's script gets back. A test queues a script, waits for the dialog, answers it,
 * and reads the outcome from the document title that the script sets afterwards. JavaScript
 * dialogs are the app's alert controllers and are handled through driver_; the microphone prompt
 * is a GTK window of its own, found among the toplevels by widget name. Pages that cannot show a
 * dialog must get their answer without one.
 */
#include "HostedPageTest.h"

#include "support/RunLoop.h"

#include "platform/gtk/web/CapturePermissionPrompt.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "web/WebHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

using namespace webtest;

class WebKitDialogTest : public HostedPageTest {
protected:
    void SetUp() override
    {
        HostedPageTest::SetUp();
        server_.page("/", "<!doctype html><title>Hộp thoại</title><p>Trang thử hộp thoại</p>");
        open("Hộp thoại");
    }

    void TearDown() override
    {
        // A prompt left by a failed test would be found by the next test's prompt(), so all are
        // closed, and while the page that asked still exists.
        closePrompts();
        HostedPageTest::TearDown();
    }

    // Runs a script after the evaluation returns: a dialog blocks the page's
    // script until it is answered.
    void runLater(const std::string& script)
    {
        ASSERT_TRUE(evaluate(page_, "setTimeout(() => { " + script + " }, 0); true"));
    }

    // The result of the wait is dropped, so on a time-out this can return null; callers assert on
    // it before use. Waiting for settled() as well keeps a test from answering an alert that is
    // still being presented.
    std::shared_ptr<ui::AlertController> waitForAlert()
    {
        test::runUntil([&] { return driver_->topAlert() && driver_->settled(); });
        return driver_->topAlert();
    }

    static GtkWindow* prompt()
    {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
            // The list hands out a reference of its own, given back at once. GTK keeps a toplevel
            // alive until it is destroyed, so the returned pointer is borrowed and is good only
            // until then.
            g_object_unref(window);
            if (g_strcmp0(gtk_widget_get_name(GTK_WIDGET(window)), gtkui::CapturePermissionPrompt::windowName) == 0)
                return window;
        }
        return nullptr;
    }

    static void closePrompts()
    {
        // Destroying a window takes it off the toplevel list, so each round finds the next prompt
        // and the loop ends when none is left.
        while (auto* window = prompt())
            gtk_window_destroy(window);
    }

    // Depth first, the first widget of the type whose label is `text`.
    static GtkWidget* findWithLabel(GtkWidget* root, GType type, const std::string& text)
    {
        for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
            // Anything but GTK_TYPE_BUTTON is read as a label, so type must be one of the two. A
            // button with no text label gives null and is passed over.
            if (G_TYPE_CHECK_INSTANCE_TYPE(child, type)) {
                const char* label = type == GTK_TYPE_BUTTON ? gtk_button_get_label(GTK_BUTTON(child)) : gtk_label_get_text(GTK_LABEL(child));
                if (label && text == label)
                    return child;
            }
            // A child that did not match is still searched inside, and before its next sibling.
            if (auto* found = findWithLabel(child, type, text))
                return found;
        }
        return nullptr;
    }
};

TEST_F(WebKitDialogTest, AlertHoldsThePageUntilAnswered)
{
    runLater("alert('Xin chào từ Zel Nivra'); document.title = 'đã đóng';");
    auto alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "127.0.0.1 cho biết") << "titled with the page's host";
    EXPECT_EQ(alert->message(), "Xin chào từ Zel Nivra");
    // Gives a title change that did not wait for the answer time to arrive, so the check below
    // would catch it.
    test::drainMainLoop();
    EXPECT_STREQ(webkit_web_view_get_title(page_), "Hộp thoại");
    ASSERT_TRUE(driver_->chooseAlertAction("OK"));
    EXPECT_TRUE(waitForTitle(page_, "đã đóng"));
}

// A page's text is outside input: whatever its length and its lines, each
// dialog shows it on one line, cut after 300 characters, so no text can
// hold the app in its layout.
TEST_F(WebKitDialogTest, EveryDialogShowsThePagesTextCutToOneLine)
{
    const std::pair<const char*, const char*> dialogs[] = {
        { "alert", "OK" }, { "confirm", "Huỷ" }, { "prompt", "Huỷ" } };
    for (auto [call, answer] : dialogs) {
        SCOPED_TRACE(call);
        // The first 300 characters are all A, so the cut drops the other 99,700, the line break
        // and the text-direction mark after it. The doubled backslashes leave the escapes for
        // JavaScript to read.
        runLater(std::string(call) + "('A'.repeat(100000) + '\\n\\u202Eđuôi');");
        auto alert = waitForAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), std::string(300, 'A') + "…");
        ASSERT_TRUE(driver_->chooseAlertAction(answer));
        // Without this wait the next round could pick up the alert that is on its way out and
        // check it against the wrong call.
        ASSERT_TRUE(test::runUntil([&] { return !driver_->topAlert() && driver_->settled(); }));
    }
    runLater("alert('dòng một\\ndòng hai');");
    auto alert = waitForAlert();
    ASSERT_TRUE(alert);
    // A line break becomes one space, and text under the limit gets no ellipsis.
    EXPECT_EQ(alert->message(), "dòng một dòng hai");
    ASSERT_TRUE(driver_->chooseAlertAction("OK"));
}

TEST_F(WebKitDialogTest, ConfirmAnsweredOkReturnsTrue)
{
    runLater("document.title = confirm('Bạn đồng ý?') ? 'đồng ý' : 'không';");
    auto alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "Bạn đồng ý?");
    ASSERT_TRUE(driver_->chooseAlertAction("OK"));
    EXPECT_TRUE(waitForTitle(page_, "đồng ý"));
}

TEST_F(WebKitDialogTest, ConfirmAnsweredCancelReturnsFalse)
{
    runLater("document.title = confirm('Bạn đồng ý?') ? 'đồng ý' : 'không';");
    ASSERT_TRUE(waitForAlert());
    ASSERT_TRUE(driver_->chooseAlertAction("Huỷ"));
    EXPECT_TRUE(waitForTitle(page_, "không"));
}

TEST_F(WebKitDialogTest, PromptReturnsTheFieldsText)
{
    // The title keeps null apart from text: a cancel gives 'null', while an accepted empty field
    // would give 'Tên: ' with nothing after it.
    runLater("var n = prompt('Tên robot của bạn?', 'Nivra'); document.title = n === null ? 'null' : 'Tên: ' + n;");
    auto alert = waitForAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(alert->textFields().front()->text(), "Nivra");
    // Typing replaces the default text and does not add to it: the result is "Zel Nhỏ", with no
    // "Nivra" in front.
    ASSERT_TRUE(driver_->typeIntoAlert("Zel Nhỏ"));
    ASSERT_TRUE(driver_->chooseAlertAction("OK"));
    EXPECT_TRUE(waitForTitle(page_, "Tên: Zel Nhỏ"));
}

TEST_F(WebKitDialogTest, PromptCancelledReturnsNullEvenAfterTyping)
{
    runLater("var n = prompt('Tên robot của bạn?', 'Nivra'); document.title = n === null ? 'null' : 'Tên: ' + n;");
    ASSERT_TRUE(waitForAlert());
    // Typed text must not leak out through a cancel; the page gets null, neither "Zel" nor the
    // default.
    ASSERT_TRUE(driver_->typeIntoAlert("Zel"));
    ASSERT_TRUE(driver_->chooseAlertAction("Huỷ"));
    EXPECT_TRUE(waitForTitle(page_, "null"));
}

// A page the user does not see is answered at once, as cancelled, and shows
// nothing; so is one whose screen has gone.
TEST_F(WebKitDialogTest, AHiddenPageOrOneWithNoOwnerLeftGetsTheNeutralAnswerAtOnce)
{
    view_->setHidden(true);
    // Each script ends in a different title, so one left from the round before cannot satisfy the
    // next wait. The prompt has the default '1', which must not be returned either: a cancel is
    // null.
    const std::pair<const char*, const char*> dialogs[] = {
        { "alert('Xong?'); document.title = 'xong';", "xong" },
        { "document.title = confirm('Bạn đồng ý?') ? 'đồng ý' : 'không';", "không" },
        { "document.title = String(prompt('Nhập mã ghép đôi gồm 6 số đang hiện trên robot', '1'));", "null" },
    };
    for (auto [script, title] : dialogs) {
        runLater(script);
        EXPECT_TRUE(waitForTitle(page_, title)) << script;
        EXPECT_EQ(driver_->topPresented(), nullptr) << script;
    }
    // Shown again, so that the last case rests on the missing owner alone.
    view_->setHidden(false);

    // The window has the controller as its root and the driver was made with it, so all three are
    // let go for the screen to be really gone. The host, the view and its page stay.
    shown_.reset();
    owner_.reset();
    driver_.reset();
    runLater("document.title = confirm('Bạn đồng ý?') ? 'đồng ý' : 'không lại';");
    EXPECT_TRUE(waitForTitle(page_, "không lại"));
}

// A page that asks in a loop holds the user only until the user blocks its
// dialogs: the loop then runs to its end unseen.
TEST_F(WebKitDialogTest, APageThatKeepsAskingRunsToItsEndOnceItsDialogsAreBlocked)
{
    const std::string block = "Chặn hộp thoại của trang này";
    runLater("for (let i = 0; i < 1000; ++i) alert('Lần ' + i); document.title = 'hết';");
    // The first dialog, and any that a busy machine brought slowly, get "OK".
    std::optional<std::string> last;
    bool blocked = false;
    for (int shown = 0; shown < 10 && !blocked; ++shown) {
        // The loop asks again at once, so an alert being present is not enough: its message must
        // differ from the one just answered, as 'Lần 1' does from 'Lần 0'. At first last is empty
        // and differs from any message.
        ASSERT_TRUE(test::runUntil([&] {
            auto alert = driver_->topAlert();
            return alert && alert->message() != last && driver_->settled();
        }));
        auto alert = driver_->topAlert();
        last = alert->message();
        // The blocking action is not on every dialog, so each is searched for it; until it turns
        // up the answer is "OK", for at most ten dialogs.
        blocked = std::ranges::any_of(alert->actions(), [&](auto& action) { return action->title() == block; });
        ASSERT_TRUE(driver_->chooseAlertAction(blocked ? block : "OK"));
    }
    ASSERT_TRUE(blocked) << "the page asked again as soon as it was answered";
    // The title is set after the thousandth alert, so reaching it shows that the remaining calls
    // returned without an answer from the user.
    EXPECT_TRUE(waitForTitle(page_, "hết"));
    test::drainMainLoop();
    EXPECT_EQ(driver_->topPresented(), nullptr);
}

// The error's name goes into the title, so a refusal (NotAllowedError) is told apart from another
// failure, such as a machine with no microphone.
const char* microphoneScript = "navigator.mediaDevices.getUserMedia({ audio: true })"
                               ".then(() => { document.title = 'được phép'; }, e => { document.title = 'bị từ chối: ' + e.name; });";

TEST_F(WebKitDialogTest, MicrophoneRequestAsksTheUserNamingTheOrigin)
{
    runLater(microphoneScript);
    // Existing is not enough here: the prompt must be mapped before its picture can be taken.
    ASSERT_TRUE(test::runUntil([&] { return prompt() && gtk_widget_get_mapped(GTK_WIDGET(prompt())); }));
    GtkWindow* window = prompt();
    // The prompt belongs to the window that holds the page and blocks input to it while open.
    EXPECT_EQ(gtk_window_get_transient_for(window), window_->window());
    EXPECT_TRUE(gtk_window_get_modal(window));
    // An empty path leaves the bare origin, scheme, host and port, which is what the sentence must
    // name.
    std::string origin = server_.url("");
    EXPECT_NE(findWithLabel(GTK_WIDGET(window), GTK_TYPE_LABEL, "Trang “" + origin + "” muốn dùng micrô của bạn."), nullptr) << origin;
    EXPECT_TRUE(saveScreenshot(GTK_WIDGET(window), "capture-permission-prompt"));
    GtkWidget* allow = findWithLabel(GTK_WIDGET(window), GTK_TYPE_BUTTON, "Cho phép");
    ASSERT_NE(allow, nullptr);
    g_signal_emit_by_name(allow, "clicked");
    EXPECT_TRUE(waitForTitle(page_, "được phép"));
    EXPECT_EQ(prompt(), nullptr);
}

TEST_F(WebKitDialogTest, MicrophoneRefusedByTheUserFailsThePagesRequest)
{
    runLater(microphoneScript);
    ASSERT_TRUE(test::runUntil([&] { return prompt() != nullptr; }));
    GtkWidget* deny = findWithLabel(GTK_WIDGET(prompt()), GTK_TYPE_BUTTON, "Không cho phép");
    ASSERT_NE(deny, nullptr);
    g_signal_emit_by_name(deny, "clicked");
    EXPECT_TRUE(waitForTitle(page_, "bị từ chối: NotAllowedError"));
}

TEST_F(WebKitDialogTest, ClosingThePromptDeniesTheRequest)
{
    runLater(microphoneScript);
    ASSERT_TRUE(test::runUntil([&] { return prompt() != nullptr; }));
    // Closing gives no answer by button, yet it must count as a refusal; otherwise the page's
    // promise would stay pending for good.
    gtk_window_destroy(prompt());
    EXPECT_TRUE(waitForTitle(page_, "bị từ chối: NotAllowedError"));
}

}
