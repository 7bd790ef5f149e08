#pragma once

#include "NavigationDelegate.h"
#include "UIDelegate.h"
#include "UrlRequest.h"
#include "WebEngine.h"
#include "WebEngineClient.h"
#include "WebViewConfiguration.h"

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

// A view that shows web pages. The model keeps what the app set and asks
// about; the engine behind it (WebEngine) loads and draws, and reports what
// its pages do, which the view turns into calls of its two delegates.
//
// Made with std::make_shared, as every view; main queue only. The
// delegates are held weakly: whoever made the view keeps them alive. Every
// question the engine asks is answered exactly once, also when a delegate is
// missing, gone, or drops its handler (see NavigationDelegate, UIDelegate).
// A delegate call is given the view; the view may be gone by the time a
// delegate answers, which is fine: answers go to the engine's handler, not to
// the view.
class WebView final : public View, private WebEngineClient {
public:
    using EngineFactory = std::function<std::unique_ptr<WebEngine>(WebView&, WebEngineClient&)>;

    // Installed once by the toolkit backend, before the first view is made,
    // like the renderer; in a test program the headless TestWebEngine's is
    // installed before main(). A view is never made without one.
    static void setEngineFactory(EngineFactory factory);

    // The configuration is kept as given; it cannot change later. Its
    // processPool must not be null.
    explicit WebView(WebViewConfiguration configuration = {});
    ~WebView() override;

    const WebViewConfiguration& configuration() const { return configuration_; }

    std::shared_ptr<NavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) { navigationDelegate_ = std::move(delegate); }
    std::shared_ptr<UIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUIDelegate(std::weak_ptr<UIDelegate> delegate) { uiDelegate_ = std::move(delegate); }

    // Off by default.
    bool allowsBackForwardNavigationGestures() const { return gestures_; }
    void setAllowsBackForwardNavigationGestures(bool allows);

    // Shadows View::setBackgroundColor so that the engine hears of it too:
    // set a web view's background through the WebView, not through a View&.
    void setBackgroundColor(std::optional<Color> color);
    // On by default: the background is drawn without transparency.
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);

    // None (the default): the engine's own user agent.
    const std::optional<std::string>& customUserAgent() const { return userAgent_; }
    void setCustomUserAgent(std::optional<std::string> userAgent);

    // Off by default.
    bool isInspectable() const { return inspectable_; }
    void setInspectable(bool inspectable);

    // Navigation, handed to the engine. load() starts a new main-frame
    // navigation (the navigation delegate is asked about it like any other);
    // reload() loads the current page again, and after its web content
    // process ended, loads the address the page had then, past the cache;
    // goBack() does nothing without history to go back to. What happens
    // next is reported to the delegates.
    void load(const UrlRequest& request);
    void reload();
    // Since the page's web content process ended on its own, until the next
    // load() or reload().
    bool isWebContentProcessTerminated() const { return terminatedPage_.has_value(); }
    // Shows a text in place of the page until the next page commits (a
    // load, a reload, a link).
    void showPlaceholder(const std::string& text);
    void goBack();
    bool canGoBack() const;
    // The main frame's address now; none before the first load.
    std::optional<std::string> url() const;

    // The page's scrolling, as a scroll view: its refresh control is honoured
    // (a pull on the page starts it). It is the view's only subview in the
    // model; the backend draws the engine's widget instead of it.
    ScrollView& scrollView() const { return *scrollView_; }

    // The engine behind the view, for the backend and for tests
    // (TestWebEngine::of). App code drives the view, not its engine.
    WebEngine& engine() const { return *engine_; }

private:
    // WebEngineClient: the engine's reports, turned into delegate calls.
    void decidePolicyForNavigationAction(const NavigationAction&, NavigationDecisionHandler) override;
    void didReceiveAuthenticationChallenge(const AuthenticationChallenge&, ChallengeCompletionHandler) override;
    void didFailProvisionalNavigation(const WebError&) override;
    void didCommitNavigation() override;
    void webContentProcessDidTerminate() override;
    std::shared_ptr<WebView> createWebView(const WebViewConfiguration&, const NavigationAction&) override;
    void didClose() override;
    void runJavaScriptAlert(const std::string& message, AlertCompletionHandler) override;
    void runJavaScriptConfirm(const std::string& message, ConfirmCompletionHandler) override;
    void runJavaScriptTextInput(const std::string& prompt, const std::optional<std::string>& defaultText,
                                TextInputCompletionHandler) override;
    void requestMediaCapturePermission(const std::string& origin, MediaCaptureType, PermissionDecisionHandler) override;

    WebViewConfiguration configuration_;
    std::weak_ptr<NavigationDelegate> navigationDelegate_;
    std::weak_ptr<UIDelegate> uiDelegate_;
    bool gestures_ = false;
    bool opaque_ = true;
    std::optional<std::string> userAgent_;
    bool inspectable_ = false;
    // The address of the page whose process ended ("about:blank" when it
    // had none), while nothing has loaded since.
    std::optional<std::string> terminatedPage_;
    std::shared_ptr<ScrollView> scrollView_;
    std::unique_ptr<WebEngine> engine_;
};

}
