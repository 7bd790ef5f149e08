/*
 * Plays a page's alerts, confirms, prompts and capture requests and checks what the user sees and
 * what the page is told. Each play call returns an answer that counts its replies, so a test can
 * tell a reply that is still due from one given once or twice. A shown dialog takes the same path
 * throughout: play, settle, choose a button through the driver, settle again, then read the
 * answer. A page that is blocked or not shown skips that path and is answered within the play
 * call. Virtual time matters too, because a dialog soon after the last answer gets an extra
 * button.
 */
#include "WebHostFixture.h"

#include "support/RunLoop.h"
#include "support/VirtualTime.h"

#include "Common/ShownText.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/web/TestWebEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using ui::AlertActionStyle;
using ui::TestWebEngine;
using namespace std::chrono_literals;

namespace {

class WebHostDialogTest : public test::WebHostFixture {
protected:
    // A page is loaded before each test because shownDialog expects its host in the title. The
    // title carries the host alone, without the port 8080.
    WebHostDialogTest() { engine.playNavigation("http://10.77.0.2:8080/trang"); }

    // The alert on top, titled with the page's host, with the page's text.
    std::shared_ptr<ui::AlertController> shownDialog(const std::string& message)
    {
        // The wait is part of the helper, so a test can call it straight after playing the dialog.
        settle();
        auto alert = driver.topAlert();
        EXPECT_NE(alert, nullptr);
        // The function returns a value, so it cannot use ASSERT itself. It records the failure and
        // returns null, and callers assert on the result before using the alert.
        if (!alert)
            return nullptr;
        EXPECT_EQ(alert->preferredStyle(), ui::AlertStyle::Alert);
        EXPECT_EQ(alert->title(), "10.77.0.2 cho biết");
        EXPECT_EQ(alert->message(), message);
        return alert;
    }

    // Titles, styles and order must all match. The sizes are asserted first because the loop
    // indexes both lists. A failed ASSERT leaves only this helper, and the calling test goes on.
    void expectActions(const ui::AlertController& alert, std::vector<std::pair<std::string, AlertActionStyle>> expected)
    {
        ASSERT_EQ(alert.actions().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(alert.actions()[i]->title(), expected[i].first);
            EXPECT_EQ(alert.actions()[i]->style(), expected[i].second);
        }
    }
};

}

TEST_F(WebHostDialogTest, AlertIsDoneOnlyWhenOkIsChosen)
{
    auto answer = engine.playAlert("Đã lưu.");
    auto alert = shownDialog("Đã lưu.");
    ASSERT_TRUE(alert);
    expectActions(*alert, { { "OK", AlertActionStyle::Default } });
    EXPECT_TRUE(alert->textFields().empty());
    EXPECT_EQ(alert->presentingViewController(), screen);
    // Read while the alert is still up: a reply at this point would let the page's script run on
    // before the user has seen the text.
    EXPECT_FALSE(answer.isAnswered()) << "the page waits for the user";

    ASSERT_TRUE(driver.chooseAlertAction("OK"));
    settle();
    // The count must be exactly one, so a second reply when the alert is dismissed would show
    // here.
    EXPECT_EQ(answer.count(), 1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(WebHostDialogTest, ConfirmAnswersFollowTheButtonChosen)
{
    // The cases need different buttons because a dialog takes one choice only. Each pass asks a
    // new question.
    const std::pair<const char*, bool> cases[] = { { "Huỷ", false }, { "OK", true } };
    for (auto [button, expected] : cases) {
        // Asked slowly, so that no dialog offers more than its own buttons.
        advance(2s);
        auto answer = engine.playConfirm("Xoá robot này?");
        auto alert = shownDialog("Xoá robot này?");
        ASSERT_TRUE(alert);
        expectActions(*alert, { { "Huỷ", AlertActionStyle::Cancel }, { "OK", AlertActionStyle::Default } });
        EXPECT_FALSE(answer.isAnswered());
        ASSERT_TRUE(driver.chooseAlertAction(button));
        settle();
        EXPECT_EQ(answer.count(), 1) << button;
        EXPECT_EQ(answer.value(), expected) << button;
    }
}

TEST_F(WebHostDialogTest, PromptOpensWithTheDefaultTextAndOkReturnsTheField)
{
    // The field is left as it opened, so the reply must be the default text itself.
    auto untouched = engine.playPrompt("Tên robot?", "Nivra");
    auto alert = shownDialog("Tên robot?");
    ASSERT_TRUE(alert);
    expectActions(*alert, { { "Huỷ", AlertActionStyle::Cancel }, { "OK", AlertActionStyle::Default } });
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(alert->textFields()[0]->text(), "Nivra");
    ASSERT_TRUE(driver.chooseAlertAction("OK"));
    settle();
    EXPECT_EQ(untouched.value(), "Nivra");

    // The same default is offered again but overwritten, which shows that the reply is read from
    // the field when OK is chosen and not from the default.
    auto edited = engine.playPrompt("Tên robot?", "Nivra");
    settle();
    ASSERT_TRUE(driver.typeIntoAlert("Bé Na"));
    ASSERT_TRUE(driver.chooseAlertAction("OK"));
    settle();
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.value(), "Bé Na");
}

TEST_F(WebHostDialogTest, PromptWithoutDefaultStartsEmptyAndHuyReturnsNoTextEvenAfterAnEdit)
{
    auto answer = engine.playPrompt("Mã?", std::nullopt);
    auto alert = shownDialog("Mã?");
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->textFields().size(), 1u);
    // With no default the field holds an empty text.
    EXPECT_EQ(alert->textFields()[0]->text(), "");
    ASSERT_TRUE(driver.typeIntoAlert("123456"));
    ASSERT_TRUE(driver.chooseAlertAction("Huỷ"));
    settle();
    EXPECT_EQ(answer.count(), 1);
    // No value at all is what tells the page that the user cancelled. OK on an empty field has to
    // stay distinct from that, and the typed digits must not get through.
    EXPECT_EQ(answer.value(), std::nullopt);
}

TEST_F(WebHostDialogTest, ADialogIsTitledWithItsPagesHostSoItNeverPassesForTheAppsOwn)
{
    // Six labels of 63 letters and the five dots between them make a host of 6 x 63 + 5 = 383
    // characters.
    const std::string label(63, 'a');
    std::string host = label;
    for (int i = 0; i < 5; ++i)
        host += "." + label;
    const std::string longHostUrl = "https://" + host + "/";
    // The expected title is built with the same shownText, so the test holds whatever length that
    // function cuts to.
    const std::string longHostTitle = shownText(host) + " cho biết";
    // The first three rows show how a title is made: the host is put in lower case and loses its
    // trailing dot, an IPv6 address loses its brackets and port, and a page without a host gets a
    // general wording. The rows hold bare pointers, so the long URL and its title are named
    // variables that outlive the table.
    const std::pair<const char*, const char*> cases[] = {
        { "https://Robot.Example./cai-dat", "robot.example cho biết" },
        { "http://[fd00::9]:8080/", "fd00::9 cho biết" },
        { "about:blank", "Trang web này cho biết" },
        // A host name is the page's to choose: it is cut as any text from outside.
        { longHostUrl.c_str(), longHostTitle.c_str() },
    };
    for (auto [url, title] : cases) {
        engine.playNavigation(url);
        auto answer = engine.playAlert("Nhập mã ghép đôi");
        settle();
        auto alert = driver.topAlert();
        ASSERT_NE(alert, nullptr) << url;
        EXPECT_EQ(alert->title(), title);
        // Each alert is answered before the next page is loaded, so every pass starts with no
        // dialog up.
        ASSERT_TRUE(driver.chooseAlertAction("OK"));
        settle();
        EXPECT_EQ(answer.count(), 1);
    }
}

// As browsers do: a page that asks again as soon as it is answered may be
// silenced, for its dialogs would otherwise hold the user for good; a page
// that asks slowly sees its dialogs as always.
TEST_F(WebHostDialogTest, ADialogSoonAfterTheLastAnswerOffersToBlockThePagesDialogs)
{
    using Actions = std::vector<std::pair<std::string, AlertActionStyle>>;
    const Actions twoButtons { { "Huỷ", AlertActionStyle::Cancel }, { "OK", AlertActionStyle::Default } };
    // Each entry has a way to play the dialog and the buttons it has when it comes slowly. The
    // answers are dropped, as only the buttons matter here.
    const std::tuple<const char*, std::function<void()>, Actions> kinds[] = {
        { "alert", [&] { engine.playAlert("Lại nữa"); }, { { "OK", AlertActionStyle::Default } } },
        { "confirm", [&] { engine.playConfirm("Lại nữa"); }, twoButtons },
        { "prompt", [&] { engine.playPrompt("Lại nữa", "x"); }, twoButtons },
    };
    for (auto& [name, play, usual] : kinds) {
        SCOPED_TRACE(name);
        // Two seconds after the previous answer counts as slow and half a second, further down,
        // counts as soon. This wait also parts each kind from the quick dialog that ended the pass
        // before it.
        advance(2s);
        play();
        auto slow = shownDialog("Lại nữa");
        ASSERT_TRUE(slow);
        expectActions(*slow, usual);
        EXPECT_EQ(slow->preferredAction(), nullptr);
        ASSERT_TRUE(driver.chooseAlertAction("OK"));
        settle();

        advance(500ms);
        play();
        auto quick = shownDialog("Lại nữa");
        ASSERT_TRUE(quick);
        auto offered = usual;
        // The extra button is added after the usual ones, which keep their order and style.
        offered.emplace_back("Chặn hộp thoại của trang này", AlertActionStyle::Destructive);
        expectActions(*quick, offered);
        // A slow dialog has no preferred action, but once there is a button to block, OK is marked
        // explicitly so that the added one does not become the default.
        ASSERT_NE(quick->preferredAction(), nullptr);
        EXPECT_EQ(quick->preferredAction()->title(), "OK") << "Enter keeps its choice";
        ASSERT_TRUE(driver.chooseAlertAction("OK"));
        settle();
    }
}

// Blocked, the page's dialogs get the neutral answer at once, a subframe's
// load changes nothing, and the page's next load is heard again.
TEST_F(WebHostDialogTest, BlockingAnswersNeutrallyAndSilencesThePageUntilItLoadsAgain)
{
    using Play = std::function<std::function<bool()>()>;
    // Playing a dialog returns a check to run later. The check holds a copy of the answer, as the
    // local variable is gone by then. For a prompt, the negated value is true only when there is
    // no text at all, so a reply with an empty text would fail.
    const std::pair<const char*, Play> kinds[] = {
        { "alert", [&] { auto a = engine.playAlert("Lại nữa"); return [a] { return a.count() == 1; }; } },
        { "confirm", [&] { auto a = engine.playConfirm("Lại nữa"); return [a] { return a.count() == 1 && !a.value(); }; } },
        { "prompt", [&] { auto a = engine.playPrompt("Lại nữa", "x"); return [a] { return a.count() == 1 && !a.value(); }; } },
    };
    for (auto& [name, play] : kinds) {
        SCOPED_TRACE(name);
        // This load lifts the block that the previous pass put on the page. Without it the alert
        // below would be answered silently and there would be no OK to choose.
        engine.playNavigation("http://10.77.0.2:8080/trang");
        // This dialog is answered only to make the next one come soon after it, which is what
        // brings up the button to block.
        engine.playAlert("Một");
        settle();
        ASSERT_TRUE(driver.chooseAlertAction("OK"));
        settle();
        // Only the check is kept here. It is run after the button has been chosen, since the page
        // has no answer before that.
        auto answeredNeutrally = play();
        settle();
        ASSERT_TRUE(driver.chooseAlertAction("Chặn hộp thoại của trang này"));
        settle();
        EXPECT_TRUE(answeredNeutrally());

        // A load in a subframe is no new page, and the hundred dialogs that follow must still be
        // silenced.
        engine.playNavigation("http://10.77.0.2:8080/khung", ui::NavigationTarget::Subframe);
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE(kinds[i % 3].second()()) << "answered at once, " << i;
        settle();
        EXPECT_EQ(driver.topPresented(), nullptr);
    }
    engine.playNavigation("http://10.77.0.2:8080/trang");
    auto heard = engine.playAlert("Trang mới");
    auto alert = shownDialog("Trang mới");
    ASSERT_TRUE(alert);
    // The first dialog of the new page has just its own button: the load ends the block and also
    // the offer to block.
    expectActions(*alert, { { "OK", AlertActionStyle::Default } });
    ASSERT_TRUE(driver.chooseAlertAction("OK"));
    settle();
    EXPECT_EQ(heard.count(), 1);
}

// A page the user does not see (another tab, another site of the web tab, a
// robot page off screen) cannot put a dialog over what the user sees: it is
// answered at once as cancelled, and its capture request is denied.
TEST_F(WebHostDialogTest, APageNotShownShowsNothingAndGetsTheNeutralAnswerAtOnce)
{
    // Kept in a variable of its own so that the test can also ask whether anything was presented
    // on the screen in front.
    auto otherTab = std::make_shared<ui::ViewController>();
    const std::pair<const char*, std::function<void()>> unshown[] = {
        { "the page hidden", [&] { webView->setHidden(true); } },
        { "its container hidden", [&] { screen->view()->setHidden(true); } },
        { "the page out of its screen", [&] { webView->removeFromSuperview(); } },
        { "another screen in front", [&] { window->setRootViewController(otherTab); } },
        { "the owner gone", [&] { host->owner.reset(); } },
    };
    // All four requests are played and their answers read before the main queue runs, so an answer
    // that waited for a presentation would fail.
    for (auto& [name, hide] : unshown) {
        hide();
        auto alert = engine.playAlert("a");
        auto confirm = engine.playConfirm("c");
        auto prompt = engine.playPrompt("Nhập mã ghép đôi gồm 6 số đang hiện trên robot", "d");
        auto capture = engine.playCaptureRequest("http://10.77.0.2:8080", ui::MediaCaptureType::Microphone);
        EXPECT_EQ(alert.count(), 1) << name;
        EXPECT_EQ(confirm.count(), 1) << name;
        EXPECT_FALSE(confirm.value()) << name;
        EXPECT_EQ(prompt.count(), 1) << name;
        EXPECT_EQ(prompt.value(), std::nullopt) << name;
        // The same kind of request gets Prompt when the page is shown, so the denial comes from
        // the page being out of sight.
        EXPECT_EQ(capture.value(), ui::PermissionDecision::Deny) << name;
        // The answers are already in. This wait gives a dialog that was queued by mistake the time
        // to come up before the next checks.
        settle();
        EXPECT_EQ(driver.topPresented(), nullptr) << name;
        EXPECT_EQ(otherTab->presentedViewController(), nullptr) << name;
        // Everything is put back whichever way was used, so that each pass tests its own way only.
        webView->setHidden(false);
        screen->view()->setHidden(false);
        screen->view()->addSubview(webView);
        window->setRootViewController(screen);
        host->owner = screen;
    }
}

TEST_F(WebHostDialogTest, DialogsArePresentedFromTheTopPresenter)
{
    auto sheet = std::make_shared<ui::ViewController>();
    ASSERT_TRUE(screen->present(sheet, ui::Animated::Yes));
    settle();

    auto answer = engine.playConfirm("Trên cùng?");
    auto alert = shownDialog("Trên cùng?");
    ASSERT_TRUE(alert);
    // The screen is the host's owner but already presents the sheet, so the alert has to come from
    // the sheet.
    EXPECT_EQ(alert->presentingViewController(), sheet);
    ASSERT_TRUE(driver.chooseAlertAction("OK"));
    settle();
    EXPECT_TRUE(answer.value());
}

TEST_F(WebHostDialogTest, ADialogAskedForDuringADismissalComesUpFromBelowTheLeavingController)
{
    auto sheet = std::make_shared<ui::ViewController>();
    ASSERT_TRUE(screen->present(sheet, ui::Animated::Yes));
    settle();
    // There is no settle() after this, so the sheet is still on its way out when the page asks. A
    // dialog presented from it would leave together with it.
    sheet->dismiss(ui::Animated::Yes);
    ASSERT_TRUE(sheet->isBeingDismissed());

    auto answer = engine.playAlert("Sau khi đóng");
    auto alert = shownDialog("Sau khi đóng");
    ASSERT_TRUE(alert);
    // The alert waits for the sheet to go and is then presented by the controller below, with the
    // page still unanswered.
    EXPECT_EQ(alert->presentingViewController(), screen);
    EXPECT_EQ(screen->presentedViewController(), alert);
    EXPECT_FALSE(answer.isAnswered());
}

TEST_F(WebHostDialogTest, ADialogThatGoesWithoutAChoiceStillAnswersOnce)
{
    auto sheet = std::make_shared<ui::ViewController>();
    ASSERT_TRUE(screen->present(sheet, ui::Animated::Yes));
    settle();
    auto answer = engine.playConfirm("Mất?");
    settle();
    // Makes sure the dialog really is on the sheet, as the test depends on both going together.
    ASSERT_EQ(sheet->presentedViewController(), driver.topAlert());

    // The sheet leaves and takes the dialog with it.
    screen->dismiss(ui::Animated::Yes);
    // The test's own reference is dropped so that it does not keep the sheet, and the dialog on
    // it, alive.
    sheet.reset();
    settle();
    // Lets anything still queued on the main loop run before the replies are counted, so that a
    // late second one would be seen.
    test::drainMainLoop();
    EXPECT_EQ(answer.count(), 1);
    // The page gets the same answer as for a cancel, since nobody chose OK.
    EXPECT_FALSE(answer.value());
}

TEST_F(WebHostDialogTest, CaptureRequestsAreLeftToTheWebViewsOwnQuestionAtOnce)
{
    const ui::MediaCaptureType types[] = { ui::MediaCaptureType::Camera, ui::MediaCaptureType::Microphone,
                                           ui::MediaCaptureType::CameraAndMicrophone };
    for (auto type : types) {
        // The decision is read with no settle() in between. Prompt passes the question on to the
        // web view, so the host neither grants nor denies anything here.
        auto decision = engine.playCaptureRequest("https://example.com", type);
        EXPECT_EQ(decision.count(), 1);
        EXPECT_EQ(decision.value(), ui::PermissionDecision::Prompt);
    }
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "the app shows nothing of its own";
}
