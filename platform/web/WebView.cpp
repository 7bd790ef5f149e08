/*
 * Stands between an engine that loads pages and two weakly held delegates that decide about them.
 * Setters store a value in the model first and then push it to the engine, while reports come back
 * through the private client interface and are passed to whichever delegate is still alive. A
 * question that carries a handler is answered on the spot when there is no delegate; otherwise the
 * handler goes out wrapped in a guard that answers if it is dropped. The address of a page whose
 * process ended is shared state between the termination report, load() and reload().
 */
#include "WebView.h"

#include "platform/dispatch/MainQueue.h"

#include <cassert>
#include <tuple>
#include <utility>

namespace ui {

namespace {

// A function-local static is built on first use, so a factory installed from another file's static
// initializer, before main(), finds it ready whatever the initialization order.
WebView::EngineFactory& installedFactory()
{
    static WebView::EngineFactory factory;
    return factory;
}

// Holds an engine's handler while a delegate has it. A delegate that lets go
// of it unrun (an alert dropped with its presenter, a bug) must not leave the
// page waiting for ever, so the guard then answers for it with the neutral
// answer, posted: it may be let go of in the middle of a teardown, which is
// no place to call into the engine.
template <typename... Args>
class AnswerGuard {
public:
    AnswerGuard(platform::OnceCallback<void(Args...)> handler, std::tuple<Args...> neutral)
        : handler_(std::move(handler)), neutral_(std::move(neutral))
    {
    }
    // Moving must leave the source's handler_ empty: the destructor takes a non-empty one as
    // unanswered and would post a second answer.
    AnswerGuard(AnswerGuard&&) noexcept = default;
    AnswerGuard& operator=(AnswerGuard&&) noexcept = default;

    ~AnswerGuard()
    {
        if (!handler_)
            return;
        // The handler and its answer move into the posted task, because the guard itself is gone
        // by the time the task runs.
        platform::MainQueue::shared().async([handler = std::move(handler_), neutral = std::move(neutral_)]() mutable {
            std::apply(handler, std::move(neutral));
        });
    }

    void answer(Args... args) { handler_(std::move(args)...); }

private:
    platform::OnceCallback<void(Args...)> handler_;
    std::tuple<Args...> neutral_;
};

// The guard lives inside the returned callable, so destroying that callable unrun is what triggers
// the neutral answer. Args is deduced from both parameters, so the tuple's element types must
// match the handler's exactly.
template <typename... Args>
platform::OnceCallback<void(Args...)> guarded(platform::OnceCallback<void(Args...)> handler, std::tuple<Args...> neutral)
{
    return [guard = AnswerGuard<Args...>(std::move(handler), std::move(neutral))](Args... args) mutable {
        guard.answer(std::move(args)...);
    };
}

}

void WebView::setEngineFactory(EngineFactory factory)
{
    installedFactory() = std::move(factory);
}

WebView::WebView(WebViewConfiguration configuration)
    : configuration_(std::move(configuration))
    , scrollView_(std::make_shared<ScrollView>())
{
    ASSERT_MAIN_QUEUE();
    assert(configuration_.processPool && "a web view needs a process pool");
    adoptSubview(scrollView_);
    WebEngineClient& client = *this;
    auto& factory = installedFactory();
    assert(factory && "a web view needs an installed engine factory");
    // engine_ is still null while the factory runs, and weak_from_this() cannot be locked yet, so
    // an engine should hold its reports until the view is complete.
    engine_ = factory(*this, client);
    assert(engine_);
    // A new engine knows none of the model's values; from here on the setters keep the two in
    // step.
    engine_->setCustomUserAgent(userAgent_);
    engine_->setAllowsBackForwardNavigationGestures(gestures_);
    engine_->setBackground(backgroundColor(), opaque_);
    engine_->setInspectable(inspectable_);
}

// The engine goes first: it may still refer to the view while it tears down.
WebView::~WebView()
{
    // reset() nulls engine_ before deleting the engine, so nothing the engine's destructor calls
    // may go back through engine_.
    engine_.reset();
}

void WebView::setAllowsBackForwardNavigationGestures(bool allows)
{
    gestures_ = allows;
    engine_->setAllowsBackForwardNavigationGestures(allows);
}

void WebView::setBackgroundColor(std::optional<Color> color)
{
    View::setBackgroundColor(color);
    // The engine takes colour and opacity together, so this setter and setOpaque() each send the
    // other's stored value along.
    engine_->setBackground(color, opaque_);
}

void WebView::setOpaque(bool opaque)
{
    opaque_ = opaque;
    engine_->setBackground(backgroundColor(), opaque);
}

void WebView::setCustomUserAgent(std::optional<std::string> userAgent)
{
    userAgent_ = std::move(userAgent);
    // Passes the member, since the parameter has just been moved from.
    engine_->setCustomUserAgent(userAgent_);
}

void WebView::setInspectable(bool inspectable)
{
    inspectable_ = inspectable;
    engine_->setInspectable(inspectable);
}

void WebView::load(const UrlRequest& request)
{
    ASSERT_MAIN_QUEUE();
    // Cleared before the engine is called, so that a termination reported during the call stays
    // recorded.
    terminatedPage_.reset();
    engine_->load(request);
}

void WebView::reload()
{
    ASSERT_MAIN_QUEUE();
    // The engine's own reload would ask a process that is gone, or serve
    // the page's last answer from the cache without a word to its server.
    if (terminatedPage_) {
        // load() clears terminatedPage_, so a second reload() goes to the engine again unless the
        // process has ended once more.
        load({ *terminatedPage_, RequestCachePolicy::ReloadIgnoringLocalCacheData });
        return;
    }
    engine_->reload();
}

void WebView::showPlaceholder(const std::string& text)
{
    ASSERT_MAIN_QUEUE();
    // terminatedPage_ is left alone: after a process ended, a delegate can show a text here and a
    // later reload() still has the address.
    engine_->setPlaceholder(text);
}

void WebView::goBack()
{
    ASSERT_MAIN_QUEUE();
    engine_->goBack();
}

bool WebView::canGoBack() const
{
    return engine_->canGoBack();
}

std::optional<std::string> WebView::url() const
{
    return engine_->url();
}

// Each report below keeps the view alive while its delegate runs: a
// delegate may let go of the view's owner (a popup closing) in the middle.

void WebView::decidePolicyForNavigationAction(const NavigationAction& action, NavigationDecisionHandler handler)
{
    ASSERT_MAIN_QUEUE();
    // If the delegate drops the last other owner, keep is what destroys the view, and its engine,
    // as this method returns. An engine must therefore not touch itself after a report without
    // checking that it still exists.
    auto keep = weak_from_this().lock();
    auto delegate = navigationDelegate();
    if (!delegate) {
        handler(NavigationActionPolicy::Allow);
        return;
    }
    // The two fallbacks differ: with no delegate the navigation is allowed, but a delegate that
    // drops the handler cancels it.
    delegate->decidePolicyForNavigationAction(*this, action, guarded(std::move(handler), std::tuple { NavigationActionPolicy::Cancel }));
}

void WebView::didReceiveAuthenticationChallenge(const AuthenticationChallenge& challenge, ChallengeCompletionHandler handler)
{
    ASSERT_MAIN_QUEUE();
    auto keep = weak_from_this().lock();
    auto delegate = navigationDelegate();
    if (!delegate) {
        handler(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
        return;
    }
    // The tuple type is spelled out because a bare std::nullopt would deduce std::nullopt_t, which
    // does not match the handler's std::optional<Credential>.
    delegate->didReceiveAuthenticationChallenge(
        *this, challenge,
        guarded(std::move(handler), std::tuple<AuthChallengeDisposition, std::optional<Credential>> { AuthChallengeDisposition::PerformDefaultHandling, std::nullopt }));
}

void WebView::didFailProvisionalNavigation(const WebError& error)
{
    ASSERT_MAIN_QUEUE();
    auto keep = weak_from_this().lock();
    if (auto delegate = navigationDelegate())
        delegate->didFailProvisionalNavigation(*this, error);
}

void WebView::didCommitNavigation()
{
    ASSERT_MAIN_QUEUE();
    auto keep = weak_from_this().lock();
    if (auto delegate = navigationDelegate())
        delegate->didCommitNavigation(*this);
}

void WebView::webContentProcessDidTerminate()
{
    ASSERT_MAIN_QUEUE();
    auto keep = weak_from_this().lock();
    // Recorded before the delegate runs, as it may call reload() at once. With no address the
    // value becomes "about:blank" rather than staying empty, so isWebContentProcessTerminated() is
    // still true.
    terminatedPage_ = engine_->url().value_or("about:blank");
    if (auto delegate = navigationDelegate())
        delegate->webContentProcessDidTerminate(*this);
}

std::shared_ptr<WebView> WebView::createWebView(const WebViewConfiguration& configuration, const NavigationAction& action)
{
    ASSERT_MAIN_QUEUE();
    auto keep = weak_from_this().lock();
    auto delegate = uiDelegate();
    // The answer is the return value, so no guard is needed; a null result means no view was made
    // for the window.
    return delegate ? delegate->createWebView(*this, configuration, action) : nullptr;
}

void WebView::didClose()
{
    ASSERT_MAIN_QUEUE();
    auto keep = weak_from_this().lock();
    if (auto delegate = uiDelegate())
        delegate->webViewDidClose(*this);
}

void WebView::runJavaScriptAlert(const std::string& message, AlertCompletionHandler handler)
{
    ASSERT_MAIN_QUEUE();
    auto keep = weak_from_this().lock();
    auto delegate = uiDelegate();
    if (!delegate) {
        handler();
        return;
    }
    // An alert has nothing to decide, so the neutral answer is an empty tuple and the guard just
    // runs the handler to let the page go on.
    delegate->runJavaScriptAlert(*this, message, guarded(std::move(handler), std::tuple<> {}));
}

void WebView::runJavaScriptConfirm(const std::string& message, ConfirmCompletionHandler handler)
{
    ASSERT_MAIN_QUEUE();
    auto keep = weak_from_this().lock();
    auto delegate = uiDelegate();
    if (!delegate) {
        handler(false);
        return;
    }
    // A dropped confirm counts as declined, the same answer as without a delegate.
    delegate->runJavaScriptConfirm(*this, message, guarded(std::move(handler), std::tuple { false }));
}

void WebView::runJavaScriptTextInput(const std::string& prompt, const std::optional<std::string>& defaultText,
                                     TextInputCompletionHandler handler)
{
    ASSERT_MAIN_QUEUE();
    auto keep = weak_from_this().lock();
    auto delegate = uiDelegate();
    if (!delegate) {
        handler(std::nullopt);
        return;
    }
    // Here std::nullopt means no text was given, which stays distinct from an empty string the
    // user entered.
    delegate->runJavaScriptTextInput(*this, prompt, defaultText,
                                     guarded(std::move(handler), std::tuple<std::optional<std::string>> { std::nullopt }));
}

void WebView::requestMediaCapturePermission(const std::string& origin, MediaCaptureType type, PermissionDecisionHandler handler)
{
    ASSERT_MAIN_QUEUE();
    auto keep = weak_from_this().lock();
    auto delegate = uiDelegate();
    if (!delegate) {
        handler(PermissionDecision::Prompt);
        return;
    }
    // Prompt is the answer on both fallback paths, so the view itself does not grant capture when
    // no delegate decides.
    delegate->requestMediaCapturePermission(*this, origin, type, guarded(std::move(handler), std::tuple { PermissionDecision::Prompt }));
}

}
