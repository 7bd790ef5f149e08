/*
 * Drives a WebView on the test engine and checks what passes between the engine, the view and its
 * delegates. Calls on the view are read back from the engine, while the engine's play calls act
 * the page's part and hand back a record of the answer: whether it came, how often and with what
 * value. A question raised by load() and the answer for a dropped handler come on a later main
 * loop turn, so tests drain the loop before reading them. The engine factory is shared by all
 * views, so the test that replaces it puts the test engine back.
 */
#include "support/RunLoop.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/web/TestWebEngine.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

using ui::NavigationActionPolicy;
using ui::PermissionDecision;
using ui::TestWebEngine;
using ui::WebView;

namespace {

// A delegate that either answers at once (as the app's host does) or keeps
// each handler for the test to answer or drop.
class KeepingDelegate final : public ui::NavigationDelegate, public ui::UIDelegate {
public:
    // Read when a question arrives: changing it later does not touch a handler already stored or
    // answered.
    bool keep = false;

    // Each slot holds one handler, so a second question of the same kind would replace the first
    // and destroy it unanswered. The slots die with the delegate, which is how a test drops them
    // all at once.
    ui::NavigationDecisionHandler navigation;
    ui::ChallengeCompletionHandler challenge;
    ui::AlertCompletionHandler alert;
    ui::ConfirmCompletionHandler confirm;
    ui::TextInputCompletionHandler prompt;
    ui::PermissionDecisionHandler capture;
    // Filled whether or not the handler is kept, so it counts questions and not answers. An entry
    // is empty when the action carried no URL.
    std::vector<std::optional<std::string>> asked;
    std::vector<ui::WebError> failures;
    int closes = 0;
    std::shared_ptr<WebView> window;
    std::optional<ui::WebViewConfiguration> windowConfiguration;

    void decidePolicyForNavigationAction(WebView&, const ui::NavigationAction& action, ui::NavigationDecisionHandler handler) override
    {
        asked.push_back(action.url);
        if (keep)
            navigation = std::move(handler);
        else
            handler(action.url && action.url->starts_with("tel:") ? NavigationActionPolicy::Cancel : NavigationActionPolicy::Allow);
    }
    void didReceiveAuthenticationChallenge(WebView&, const ui::AuthenticationChallenge&, ui::ChallengeCompletionHandler handler) override
    {
        // The immediate answers for challenge, confirm, text input and capture all differ from the
        // view's neutral ones (Cancel against PerformDefaultHandling, true against false, Grant
        // against Prompt), so a test can tell who answered.
        if (keep)
            challenge = std::move(handler);
        else
            handler(ui::AuthChallengeDisposition::Cancel, std::nullopt);
    }
    void didFailProvisionalNavigation(WebView&, const ui::WebError& error) override { failures.push_back(error); }
    std::shared_ptr<WebView> createWebView(WebView&, const ui::WebViewConfiguration& configuration, const ui::NavigationAction&) override
    {
        // The new view is made from the configuration exactly as handed in, which carries the link
        // to the opener and the process pool; the copy lets a test look at both.
        windowConfiguration = configuration;
        window = std::make_shared<WebView>(configuration);
        return window;
    }
    void webViewDidClose(WebView&) override { ++closes; }
    void runJavaScriptAlert(WebView&, const std::string&, ui::AlertCompletionHandler handler) override
    {
        if (keep)
            alert = std::move(handler);
        else
            handler();
    }
    void runJavaScriptConfirm(WebView&, const std::string&, ui::ConfirmCompletionHandler handler) override
    {
        if (keep)
            confirm = std::move(handler);
        else
            handler(true);
    }
    void runJavaScriptTextInput(WebView&, const std::string&, const std::optional<std::string>& defaultText,
                                ui::TextInputCompletionHandler handler) override
    {
        // A default of "x" comes back as "x!" and a missing one as "!", so the reply is neither
        // the bare default nor empty.
        if (keep)
            prompt = std::move(handler);
        else
            handler(defaultText.value_or("") + "!");
    }
    void requestMediaCapturePermission(WebView&, const std::string&, ui::MediaCaptureType, ui::PermissionDecisionHandler handler) override
    {
        if (keep)
            capture = std::move(handler);
        else
            handler(PermissionDecision::Grant);
    }
};

class WebViewTest : public ::testing::Test {
protected:
    // The caller must keep its own reference to the delegate. The view holds it weakly in both
    // roles, so a temporary passed here would be gone before the first question.
    std::shared_ptr<WebView> makeView(const std::shared_ptr<KeepingDelegate>& delegate)
    {
        auto view = std::make_shared<WebView>();
        view->setNavigationDelegate(delegate);
        view->setUIDelegate(delegate);
        return view;
    }
};

// An engine that only says it was made, to see the factory used.
class MarkerEngine final : public ui::WebEngine {
public:
    // The log is held by reference and must outlive the engine; the test declares it before the
    // view for that reason.
    explicit MarkerEngine(std::vector<std::string>& log) : log_(log) { }
    void load(const ui::UrlRequest& request) override { log_.push_back("load " + request.url); }
    void reload() override { }
    void goBack() override { }
    bool canGoBack() const override { return false; }
    std::optional<std::string> url() const override { return std::nullopt; }
    // An unset agent is logged as "-", so the settings passed at creation leave a trace even when
    // nobody chose any.
    void setCustomUserAgent(const std::optional<std::string>& agent) override { log_.push_back("agent " + agent.value_or("-")); }
    void setAllowsBackForwardNavigationGestures(bool) override { }
    void setBackground(std::optional<ui::Color>, bool) override { }
    void setInspectable(bool) override { }
    void setPlaceholder(const std::optional<std::string>&) override { }

private:
    std::vector<std::string>& log_;
};

}

// No loop turn runs between a setter and its check, so each setting must reach the engine inside
// the setter call. The first four checks pin the defaults the engine starts with.
TEST_F(WebViewTest, SettingsReachTheEngineAtCreationAndOnEveryChange)
{
    auto view = std::make_shared<WebView>();
    auto& engine = TestWebEngine::of(*view);
    EXPECT_FALSE(engine.customUserAgent());
    EXPECT_FALSE(engine.allowsBackForwardNavigationGestures());
    EXPECT_TRUE(engine.isOpaque());
    EXPECT_FALSE(engine.isInspectable());

    view->setCustomUserAgent("Agent/1");
    view->setAllowsBackForwardNavigationGestures(true);
    view->setBackgroundColor(ui::Color(7, 15, 32));
    view->setOpaque(false);
    view->setInspectable(true);

    EXPECT_EQ(engine.customUserAgent(), "Agent/1");
    EXPECT_TRUE(engine.allowsBackForwardNavigationGestures());
    EXPECT_EQ(engine.background(), ui::Color(7, 15, 32));
    EXPECT_FALSE(engine.isOpaque());
    EXPECT_TRUE(engine.isInspectable());
    EXPECT_EQ(view->backgroundColor(), ui::Color(7, 15, 32)) << "still a view's background";
}

TEST_F(WebViewTest, AnInstalledFactoryMakesTheEngineAndGetsTheSettingsRightAfter)
{
    std::vector<std::string> log;
    const ui::WebView* seen = nullptr;
    // Captures the test's locals by reference, so it must not stay installed once they are gone.
    WebView::setEngineFactory([&](WebView& view, ui::WebEngineClient&) {
        seen = &view;
        log.push_back("made");
        return std::make_unique<MarkerEngine>(log);
    });
    auto view = std::make_shared<WebView>();
    view->load({ "http://a.test/" });
    // Restored ahead of the checks, so the factory pointing at this test's locals is out of the
    // way however they turn out.
    TestWebEngine::install();

    EXPECT_EQ(seen, view.get());
    // The order is the point: the agent is set between making the engine and the first load, so
    // that load already runs with the settings in place. MarkerEngine logs no other setting, so
    // the list stays at three entries.
    EXPECT_EQ(log, (std::vector<std::string> { "made", "agent -", "load http://a.test/" }));
    auto later = std::make_shared<WebView>();
    EXPECT_NO_FATAL_FAILURE(TestWebEngine::of(*later)) << "the test engine is back";
}

TEST_F(WebViewTest, TheConfigurationIsKeptAsGiven)
{
    ui::WebViewConfiguration configuration;
    // The pool is the one the configuration came with. The check below is that the view kept this
    // same pool and did not make another.
    auto pool = configuration.processPool;
    configuration.websiteDataStore = ui::WebsiteDataStore::NonPersistent;
    configuration.allowsInlineMediaPlayback = true;
    configuration.mediaTypesRequiringUserActionForPlayback = ui::AudiovisualMediaTypes::Video;
    configuration.preferences.javaScriptCanOpenWindowsAutomatically = true;
    auto view = std::make_shared<WebView>(configuration);

    EXPECT_EQ(view->configuration().processPool, pool);
    EXPECT_EQ(view->configuration().websiteDataStore, ui::WebsiteDataStore::NonPersistent);
    EXPECT_TRUE(view->configuration().allowsInlineMediaPlayback);
    EXPECT_EQ(view->configuration().mediaTypesRequiringUserActionForPlayback, ui::AudiovisualMediaTypes::Video);
    EXPECT_TRUE(view->configuration().preferences.javaScriptCanOpenWindowsAutomatically);
}

TEST_F(WebViewTest, LoadAsksTheDelegateOnTheNextTurnAndCommitsWhatItAllows)
{
    auto delegate = std::make_shared<KeepingDelegate>();
    auto view = makeView(delegate);
    auto& engine = TestWebEngine::of(*view);

    view->load({ "http://a.test/" });
    EXPECT_TRUE(delegate->asked.empty()) << "never from inside load()";
    // The URL follows the commit and not the request: it stays empty until the drained loop has
    // asked the delegate and been told Allow.
    EXPECT_FALSE(view->url());
    test::drainMainLoop();
    EXPECT_EQ(delegate->asked, (std::vector<std::optional<std::string>> { "http://a.test/" }));
    EXPECT_EQ(view->url(), "http://a.test/");
    EXPECT_FALSE(view->canGoBack());

    EXPECT_EQ(engine.playNavigation("http://a.test/b").value(), NavigationActionPolicy::Allow);
    EXPECT_EQ(engine.playNavigation("tel:123").value(), NavigationActionPolicy::Cancel);
    EXPECT_EQ(engine.playNavigation("http://frame.test/", ui::NavigationTarget::Subframe).value(), NavigationActionPolicy::Allow);
    EXPECT_EQ(view->url(), "http://a.test/b") << "cancelled and subframe navigations do not move the main frame";
    ASSERT_TRUE(view->canGoBack());

    view->goBack();
    EXPECT_EQ(view->url(), "http://a.test/");
    EXPECT_FALSE(view->canGoBack());
    // With nothing left to go back to the page stays as it is, yet the call still reaches the
    // engine; hence goBackCount() is 2 after one real step back.
    view->goBack();
    EXPECT_EQ(view->url(), "http://a.test/");
    view->reload();
    EXPECT_EQ(engine.goBackCount(), 2);
    EXPECT_EQ(engine.reloadCount(), 1);
    // Played navigations, goBack() and reload() add nothing to loads(), so the one entry is the
    // load() above. Its timeout and cache policy are the defaults of a request given only a URL.
    ASSERT_EQ(engine.loads().size(), 1u);
    EXPECT_EQ(engine.loads()[0].timeout, std::chrono::milliseconds(60'000));
    EXPECT_EQ(engine.loads()[0].cachePolicy, ui::RequestCachePolicy::UseProtocolCachePolicy);
}

// Neither delegate is set and the loop is never drained, so the view itself must answer inside
// each play call. The navigation goes ahead, while confirm counts as refused and the text prompt
// as cancelled, its default ignored.
TEST_F(WebViewTest, WithoutDelegatesEveryQuestionGetsTheNeutralAnswerAtOnce)
{
    auto view = std::make_shared<WebView>();
    auto& engine = TestWebEngine::of(*view);

    auto navigation = engine.playNavigation("http://a.test/");
    auto challenge = engine.playAuthenticationChallenge({ std::string(ui::authenticationMethodServerTrust), "a.test", 443, ui::ServerTrust {} });
    auto alert = engine.playAlert("a");
    auto confirm = engine.playConfirm("c");
    auto prompt = engine.playPrompt("p", "default");
    auto capture = engine.playCaptureRequest("https://a.test", ui::MediaCaptureType::Microphone);

    EXPECT_EQ(navigation.value(), NavigationActionPolicy::Allow);
    EXPECT_EQ(challenge.value().disposition, ui::AuthChallengeDisposition::PerformDefaultHandling);
    EXPECT_FALSE(challenge.value().credential);
    EXPECT_TRUE(alert.isAnswered());
    EXPECT_FALSE(confirm.value());
    EXPECT_EQ(prompt.value(), std::nullopt);
    EXPECT_EQ(capture.value(), PermissionDecision::Prompt);
    // With nobody to make a window, opening one yields null. A close and a failure expect no
    // answer and must simply pass.
    EXPECT_EQ(engine.playWindowOpen("http://b.test/"), nullptr);
    EXPECT_NO_FATAL_FAILURE(engine.playWindowClose());
    EXPECT_NO_FATAL_FAILURE(engine.playProvisionalFailure({ -1009, "url" }));
}

TEST_F(WebViewTest, DelegatesAreHeldWeaklyAndAGoneOneAnswersNeutrally)
{
    auto delegate = std::make_shared<KeepingDelegate>();
    auto view = makeView(delegate);
    std::weak_ptr<KeepingDelegate> weak = delegate;
    delegate.reset();
    // Expires only if neither setNavigationDelegate nor setUIDelegate took a share in the
    // delegate.
    EXPECT_TRUE(weak.expired()) << "the view keeps no delegate alive";
    EXPECT_EQ(view->navigationDelegate(), nullptr);

    auto& engine = TestWebEngine::of(*view);
    // KeepingDelegate would cancel "tel:" and answer true to a confirm, so Allow and false show
    // that the view's fallback spoke.
    EXPECT_EQ(engine.playNavigation("tel:1").value(), NavigationActionPolicy::Allow);
    EXPECT_FALSE(engine.playConfirm("c").value());
}

TEST_F(WebViewTest, AnswersGivenLaterArriveOnceAndOnlyThen)
{
    auto delegate = std::make_shared<KeepingDelegate>();
    delegate->keep = true;
    auto view = makeView(delegate);
    auto& engine = TestWebEngine::of(*view);

    auto confirm = engine.playConfirm("Xoá?");
    auto prompt = engine.playPrompt("Tên?", std::nullopt);
    auto navigation = engine.playNavigation("http://a.test/");
    EXPECT_FALSE(confirm.isAnswered());
    EXPECT_FALSE(prompt.isAnswered());
    EXPECT_FALSE(navigation.isAnswered());

    // The play calls returned long ago; each handler still reaches its own record. The drain gives
    // a stray second answer the chance to show up in the counts.
    delegate->confirm(true);
    delegate->prompt("Lan");
    delegate->navigation(NavigationActionPolicy::Allow);
    test::drainMainLoop();
    EXPECT_EQ(confirm.count(), 1);
    EXPECT_TRUE(confirm.value());
    EXPECT_EQ(prompt.count(), 1);
    EXPECT_EQ(prompt.value(), "Lan");
    EXPECT_EQ(navigation.count(), 1);
    EXPECT_EQ(view->url(), "http://a.test/");
}

TEST_F(WebViewTest, HandlersADelegateDropsAreAnsweredNeutrallyOnceOnTheNextTurn)
{
    auto delegate = std::make_shared<KeepingDelegate>();
    delegate->keep = true;
    auto view = makeView(delegate);
    auto& engine = TestWebEngine::of(*view);

    auto navigation = engine.playNavigation("http://a.test/");
    auto challenge = engine.playAuthenticationChallenge({ std::string(ui::authenticationMethodHTTPBasic), "a.test", 443, std::nullopt });
    auto alert = engine.playAlert("a");
    auto confirm = engine.playConfirm("c");
    auto prompt = engine.playPrompt("p", "x");
    auto capture = engine.playCaptureRequest("https://a.test", ui::MediaCaptureType::Camera);

    // Dropping them all, as a dialog torn down with its presenter would.
    delegate = std::make_shared<KeepingDelegate>();
    // The assignment above released the last reference to the old delegate, and its stored
    // handlers were destroyed with it.
    EXPECT_FALSE(confirm.isAnswered()) << "posted, not answered inside the teardown";
    test::drainMainLoop();

    EXPECT_EQ(navigation.count(), 1);
    // Here a dropped handler differs from a missing delegate: with no delegate the navigation is
    // allowed, but a delegate that was asked and stayed silent means Cancel. The other answers are
    // the same in both cases.
    EXPECT_EQ(navigation.value(), NavigationActionPolicy::Cancel) << "a navigation nobody allowed does not happen";
    EXPECT_FALSE(view->url());
    EXPECT_EQ(challenge.count(), 1);
    EXPECT_EQ(challenge.value().disposition, ui::AuthChallengeDisposition::PerformDefaultHandling);
    EXPECT_EQ(alert.count(), 1);
    EXPECT_EQ(confirm.count(), 1);
    EXPECT_FALSE(confirm.value());
    EXPECT_EQ(prompt.count(), 1);
    // The default "x" is not used as the answer: a dropped prompt counts as cancelled.
    EXPECT_EQ(prompt.value(), std::nullopt);
    EXPECT_EQ(capture.count(), 1);
    EXPECT_EQ(capture.value(), PermissionDecision::Prompt);
}

TEST_F(WebViewTest, AnAnswerStillReachesThePageWhenTheViewIsGoneMeanwhile)
{
    auto delegate = std::make_shared<KeepingDelegate>();
    delegate->keep = true;
    auto view = makeView(delegate);
    auto confirm = TestWebEngine::of(*view).playConfirm("c");
    // From here on the kept handler and the answer record have to work without the view. No loop
    // turn follows, so the answer must go through inside the handler call.
    view.reset();

    delegate->confirm(true);
    EXPECT_EQ(confirm.count(), 1);
    EXPECT_TRUE(confirm.value());
}

TEST_F(WebViewTest, FailuresClosesAndWindowsReachTheDelegate)
{
    auto delegate = std::make_shared<KeepingDelegate>();
    auto view = makeView(delegate);
    auto& engine = TestWebEngine::of(*view);

    engine.playProvisionalFailure({ ui::WebError::cannotConnectToHostCode, ui::WebError::urlErrorDomain });
    ASSERT_EQ(delegate->failures.size(), 1u);
    // Compared with the number itself, so a change to cannotConnectToHostCode would show here too.
    EXPECT_EQ(delegate->failures[0].code, -1004);

    engine.playWindowClose();
    EXPECT_EQ(delegate->closes, 1);

    // The engine has the delegate make the view and then loads the address in it. Unlike after
    // load(), url() of the new window is read below without a drain.
    auto window = engine.playWindowOpen("http://popup.test/");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window, delegate->window);
    EXPECT_EQ(engine.openedWindows(), (std::vector<std::shared_ptr<WebView>> { window }));
    ASSERT_TRUE(delegate->windowConfiguration);
    // The configuration refers to the opener weakly, hence the lock(): a window does not keep its
    // opener alive through it.
    EXPECT_EQ(delegate->windowConfiguration->relatedWebView.lock(), view) << "the window is related to its opener";
    EXPECT_EQ(delegate->windowConfiguration->processPool, view->configuration().processPool);
    EXPECT_EQ(window->url(), "http://popup.test/") << "the window's first load ran in the returned view";
}

TEST_F(WebViewTest, TheScrollViewIsTheViewsSubviewAndItsRefreshControlCanBePulled)
{
    auto screen = std::make_shared<ui::ViewController>();
    auto view = std::make_shared<WebView>();
    screen->view()->addSubview(view);
    ASSERT_EQ(view->subviews().size(), 1u);
    // Compares addresses: the one subview is the very object scrollView() returns.
    EXPECT_EQ(view->subviews()[0].get(), &view->scrollView());

    auto refresh = std::make_shared<ui::RefreshControl>();
    int pulls = 0;
    refresh->addAction(ui::ControlEvent::ValueChanged, [&pulls] { ++pulls; });
    view->scrollView().setRefreshControl(refresh);
    ui::TestDriver driver(screen);
    ASSERT_TRUE(driver.pullToRefresh(view->scrollView()));
    EXPECT_EQ(pulls, 1);
    // The pull starts the refresh and nothing here ends it, so the control is still refreshing
    // after its action has run once.
    EXPECT_TRUE(refresh->isRefreshing());
}
