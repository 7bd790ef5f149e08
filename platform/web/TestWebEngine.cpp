/*
 * Stands in for a browser engine in test programs by keeping a small history in memory and passing
 * played page events to the view's client. Each question to the client carries a handler that
 * writes into an Answer, whose shared record the test holds as well. Both load() and a played
 * navigation end in commit(), the one place where a new address enters the history. load() gets
 * there through a task on the main queue, so a test must let that queue run before it sees the
 * result.
 */
#include "TestWebEngine.h"

#include "platform/web/WebView.h"

#include "platform/dispatch/MainQueue.h"

namespace ui {

TestWebEngine::TestWebEngine(WebView& view, WebEngineClient& client)
    : view_(view)
    , client_(client)
{
}

TestWebEngine::~TestWebEngine() = default;

void TestWebEngine::install()
{
    WebView::setEngineFactory([](WebView& view, WebEngineClient& client) -> std::unique_ptr<WebEngine> {
        return std::make_unique<TestWebEngine>(view, client);
    });
}

namespace {

// A test program's web views need an engine before any test runs, and no
// renderer installs one there.
const bool installedBeforeMain = (TestWebEngine::install(), true);

}

TestWebEngine& TestWebEngine::of(const WebView& view)
{
    auto* engine = dynamic_cast<TestWebEngine*>(&view.engine());
    assert(engine && "the view was made with another engine");
    return *engine;
}

void TestWebEngine::load(const UrlRequest& request)
{
    ASSERT_MAIN_QUEUE();
    // Recorded before anyone is asked, so loads() also lists requests whose navigation is then
    // cancelled.
    loads_.push_back(request);
    // A real engine asks about the navigation from its own event loop, not
    // from inside load(); so does this one.
    platform::MainQueue::shared().async([weak = weakFactory_.weakPtr(), url = request.url] {
        // The engine may be destroyed before the queued task runs; the weak pointer then turns the
        // task into nothing.
        if (auto* self = weak.get())
            self->playNavigation(url, NavigationTarget::MainFrame);
    });
}

void TestWebEngine::reload()
{
    ASSERT_MAIN_QUEUE();
    ++reloadCount_;
}

void TestWebEngine::goBack()
{
    ASSERT_MAIN_QUEUE();
    // Counted even when there is no step back, so goBackCount() tells calls, not moves.
    ++goBackCount_;
    if (backList_.empty())
        return;
    // The page being left is dropped, as no forward list exists. After commits of A, B and C the
    // list is A, B; going back makes B current and leaves A.
    current_ = std::move(backList_.back());
    backList_.pop_back();
}

void TestWebEngine::commit(std::string url)
{
    // The first commit has no page to push, so canGoBack() stays false until the second.
    if (current_)
        backList_.push_back(std::move(*current_));
    current_ = std::move(url);
    placeholder_.reset();
    // Reported last, so a delegate that reads the address or the history from inside the call
    // meets the new state.
    client_.didCommitNavigation();
}

TestWebEngine::Answer<NavigationActionPolicy> TestWebEngine::playNavigation(std::optional<std::string> url, NavigationTarget target,
                                                                            UserGesture gesture, std::optional<std::string> sourceURL)
{
    ASSERT_MAIN_QUEUE();
    Answer<NavigationActionPolicy> answer;
    NavigationAction action { url, target, gesture, std::move(sourceURL) };
    client_.decidePolicyForNavigationAction(action, [answer, weak = weakFactory_.weakPtr(), url, target](NavigationActionPolicy policy) {
        // Set before the checks below, so a Cancel, a subframe's answer or one that arrives after
        // the engine has gone is still counted.
        answer.set(policy);
        if (policy != NavigationActionPolicy::Allow || target != NavigationTarget::MainFrame || !url)
            return;
        if (auto* self = weak.get())
            self->commit(*url);
    });
    return answer;
}

TestWebEngine::Answer<TestWebEngine::ChallengeAnswer> TestWebEngine::playAuthenticationChallenge(AuthenticationChallenge challenge)
{
    ASSERT_MAIN_QUEUE();
    Answer<ChallengeAnswer> answer;
    client_.didReceiveAuthenticationChallenge(challenge, [answer](AuthChallengeDisposition disposition, std::optional<Credential> credential) {
        answer.set({ disposition, std::move(credential) });
    });
    return answer;
}

void TestWebEngine::playProvisionalFailure(WebError error)
{
    ASSERT_MAIN_QUEUE();
    client_.didFailProvisionalNavigation(error);
}

std::shared_ptr<WebView> TestWebEngine::playWindowOpen(std::optional<std::string> url, UserGesture gesture,
                                                      std::optional<std::string> sourceURL)
{
    ASSERT_MAIN_QUEUE();
    WebViewConfiguration configuration = view_.configuration();
    // Set on a copy, leaving the opener's own configuration as it was. shared_from_this() needs
    // the opener to be owned by a shared_ptr.
    configuration.relatedWebView = std::static_pointer_cast<WebView>(view_.shared_from_this());
    auto window = client_.createWebView(configuration, NavigationAction { url, NavigationTarget::NewWindow, gesture, std::move(sourceURL) });
    if (!window)
        return nullptr;
    openedWindows_.push_back(window);
    if (url) {
        // A view with another kind of engine is still kept and returned, but no first navigation
        // is played in it.
        if (auto* engine = dynamic_cast<TestWebEngine*>(&window->engine()))
            engine->playNavigation(url, NavigationTarget::MainFrame, gesture);
    }
    return window;
}

void TestWebEngine::playWindowClose()
{
    ASSERT_MAIN_QUEUE();
    client_.didClose();
}

void TestWebEngine::playWebContentProcessTermination()
{
    ASSERT_MAIN_QUEUE();
    client_.webContentProcessDidTerminate();
}

TestWebEngine::Answer<TestWebEngine::Done> TestWebEngine::playAlert(std::string message)
{
    ASSERT_MAIN_QUEUE();
    Answer<Done> answer;
    client_.runJavaScriptAlert(message, [answer] { answer.set(Done {}); });
    return answer;
}

TestWebEngine::Answer<bool> TestWebEngine::playConfirm(std::string message)
{
    ASSERT_MAIN_QUEUE();
    Answer<bool> answer;
    client_.runJavaScriptConfirm(message, [answer](bool confirmed) { answer.set(confirmed); });
    return answer;
}

TestWebEngine::Answer<std::optional<std::string>> TestWebEngine::playPrompt(std::string prompt, std::optional<std::string> defaultText)
{
    ASSERT_MAIN_QUEUE();
    Answer<std::optional<std::string>> answer;
    // A cancelled prompt counts as answered: isAnswered() is true and value() holds an empty
    // optional.
    client_.runJavaScriptTextInput(prompt, defaultText, [answer](std::optional<std::string> text) { answer.set(std::move(text)); });
    return answer;
}

TestWebEngine::Answer<PermissionDecision> TestWebEngine::playCaptureRequest(std::string origin, MediaCaptureType type)
{
    ASSERT_MAIN_QUEUE();
    Answer<PermissionDecision> answer;
    client_.requestMediaCapturePermission(origin, type, [answer](PermissionDecision decision) { answer.set(decision); });
    return answer;
}

}
