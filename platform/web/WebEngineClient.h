#pragma once

#include "NavigationDelegate.h"
#include "UIDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class WebView;

// What an engine reports about its page, to the one WebView it serves (the
// view implements this and hands itself to the engine factory). The view
// turns each report into a call of its navigation or UI delegate.
//
// Calls: on the main queue only, from the engine's own event handlers (never
// from inside a WebEngine call made by the view, so the delegate never meets
// a half-made change).
//
// Answers: every handler the engine passes in is run exactly once, on the
// main queue: synchronously when the delegate answers at once, later when it
// waits for the user, or with the neutral answer of NavigationDelegate /
// UIDelegate when there is no delegate or the delegate drops it. That last
// answer is posted, so it may come after the engine and the view are gone:
// a handler holds what it answers (the toolkit's request object, referenced)
// itself, never the engine or the view.
class WebEngineClient {
public:
    // Before every navigation of any frame, also the ones load() starts. On
    // Allow the engine goes on, on Cancel it drops the navigation without a
    // failure report.
    virtual void decidePolicyForNavigationAction(const NavigationAction&, NavigationDecisionHandler) = 0;

    // A server's challenge. For a TLS server whose certificate the engine's
    // own rules refuse, the engine reports a server-trust challenge with the
    // chain it got, before failing the load: on UseCredential it accepts
    // exactly that leaf for that host and goes on (or loads again); on
    // anything else the load fails as untrusted (didFailProvisionalNavigation,
    // serverCertificateUntrustedCode).
    virtual void didReceiveAuthenticationChallenge(const AuthenticationChallenge&, ChallengeCompletionHandler) = 0;

    // The main frame's load failed before a response arrived. Cancelled
    // loads come with WebError::cancelledCode, whatever the engine's own code.
    virtual void didFailProvisionalNavigation(const WebError&) = 0;

    // A new page has committed in the main frame (NavigationDelegate::didCommitNavigation).
    virtual void didCommitNavigation() = 0;

    // The page's web content process ended without being asked to (it
    // crashed, or the system killed it for its memory). The page is gone:
    // the view shows its last frame, frozen, until something loads again.
    // Once per ending.
    virtual void webContentProcessDidTerminate() = 0;

    // The page asks for a new window. configuration: the opener's, with
    // relatedWebView set to the opener. Returns the new window's view (made
    // with that configuration, so its engine serves the new window) or null,
    // in which case no window opens. Synchronous.
    virtual std::shared_ptr<WebView> createWebView(const WebViewConfiguration&, const NavigationAction&) = 0;

    // The page called window.close().
    virtual void didClose() = 0;

    virtual void runJavaScriptAlert(const std::string& message, AlertCompletionHandler) = 0;
    virtual void runJavaScriptConfirm(const std::string& message, ConfirmCompletionHandler) = 0;
    virtual void runJavaScriptTextInput(const std::string& prompt, const std::optional<std::string>& defaultText,
                                        TextInputCompletionHandler) = 0;
    // Prompt: the engine asks the user itself, naming the origin.
    virtual void requestMediaCapturePermission(const std::string& origin, MediaCaptureType, PermissionDecisionHandler) = 0;

protected:
    ~WebEngineClient() = default;
};

}
