#pragma once

#include "AuthenticationChallenge.h"
#include "NavigationAction.h"
#include "WebError.h"

#include "platform/dispatch/OnceCallback.h"

#include <optional>

namespace ui {

class WebView;

using NavigationDecisionHandler = platform::OnceCallback<void(NavigationActionPolicy)>;
using ChallengeCompletionHandler = platform::OnceCallback<void(AuthChallengeDisposition, std::optional<Credential>)>;

// Decides where a web view's pages may go and hears how loading goes. The
// view holds its navigation delegate weakly: whoever made the view keeps the
// delegate alive.
//
// All calls come from the view on the main queue. Every handler given here
// must be run exactly once, on the main queue, now or later. One that the
// delegate drops unrun (or that a delegate gone by then never receives) is
// answered for it on the main queue with the neutral answer given at each
// operation, so the page never hangs. Each default implementation below
// gives the answer the view would give with no delegate at all.
class NavigationDelegate {
public:
    // For every navigation, in the main frame and in subframes, whoever
    // started it (the app's load(), a link, a script, a redirect). Dropped:
    // Cancel, a navigation nobody allowed does not happen. No delegate: Allow.
    virtual void decidePolicyForNavigationAction(WebView&, const NavigationAction&, NavigationDecisionHandler decisionHandler)
    {
        decisionHandler(NavigationActionPolicy::Allow);
    }

    // A server asks to authenticate (a TLS server trust to judge, HTTP basic,
    // a client certificate). Dropped or no delegate: PerformDefaultHandling,
    // no credential.
    virtual void didReceiveAuthenticationChallenge(WebView&, const AuthenticationChallenge&, ChallengeCompletionHandler completionHandler)
    {
        completionHandler(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
    }

    // The main frame's load failed before the first byte of a response (no
    // network, no such host, time-out, untrusted certificate, cancelled). A
    // navigation the delegate cancelled is not reported here.
    virtual void didFailProvisionalNavigation(WebView&, const WebError&) { }

    // A new page has committed in the main frame: a load, a reload, a link,
    // a step back. Not for a subframe, nor for a move within the same
    // document (a fragment, history.pushState).
    virtual void didCommitNavigation(WebView&) { }

    // The page's web content process ended on its own (a crash, the system
    // out of memory). The view's reload() loads its last address again in a
    // new process, as does any load(). No delegate: the view shows the
    // page's last frame, frozen.
    virtual void webContentProcessDidTerminate(WebView&) { }

protected:
    ~NavigationDelegate() = default;
};

}
