#pragma once

#include "NavigationAction.h"
#include "WebViewConfiguration.h"

#include "platform/dispatch/OnceCallback.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class WebView;

// What a page asks to capture.
enum class MediaCaptureType { Camera, Microphone, CameraAndMicrophone };

// The answer to a capture request. Prompt: the web view asks the user itself,
// naming the page's origin, and remembers nothing.
enum class PermissionDecision { Prompt, Grant, Deny };

using AlertCompletionHandler = platform::OnceCallback<void()>;
using ConfirmCompletionHandler = platform::OnceCallback<void(bool)>;
using TextInputCompletionHandler = platform::OnceCallback<void(std::optional<std::string>)>;
using PermissionDecisionHandler = platform::OnceCallback<void(PermissionDecision)>;

// Shows what a page asks to show: new windows, script dialogs, permission
// questions. The view holds its UI delegate weakly.
//
// All calls come from the view on the main queue. Every completion given
// here must be run exactly once, on the main queue, now or later (a script
// dialog's answer comes when the user has chosen). One dropped unrun is
// answered for the delegate on the main queue with the neutral answer; so is
// every request while the view has no delegate. The defaults below give
// that neutral answer.
class UIDelegate {
public:
    // A page asks for a new window. configuration is the one the new view must
    // be made with (WebView's constructor), unchanged: it relates the window
    // to its opener. Return the new window's view, or null for no window.
    // The engine then loads the window's first request in the returned view,
    // which it does not keep alive: whoever made it keeps it.
    virtual std::shared_ptr<WebView> createWebView(WebView& /*opener*/, const WebViewConfiguration&, const NavigationAction&)
    {
        return nullptr;
    }

    // The page called window.close(). Nothing closes unless the delegate does
    // something about it.
    virtual void webViewDidClose(WebView&) { }

    // window.alert(). Neutral answer: done.
    virtual void runJavaScriptAlert(WebView&, const std::string& /*message*/, AlertCompletionHandler completionHandler)
    {
        completionHandler();
    }

    // window.confirm(). Neutral answer: false.
    virtual void runJavaScriptConfirm(WebView&, const std::string& /*message*/, ConfirmCompletionHandler completionHandler)
    {
        completionHandler(false);
    }

    // window.prompt(); defaultText is none when the page gave none. Neutral
    // answer: none (as if cancelled).
    virtual void runJavaScriptTextInput(WebView&, const std::string& /*prompt*/, const std::optional<std::string>& /*defaultText*/,
                                        TextInputCompletionHandler completionHandler)
    {
        completionHandler(std::nullopt);
    }

    // The page at origin ("https://host[:port]") asks for the camera or the
    // microphone. Neutral answer: Prompt.
    virtual void requestMediaCapturePermission(WebView&, const std::string& /*origin*/, MediaCaptureType,
                                               PermissionDecisionHandler decisionHandler)
    {
        decisionHandler(PermissionDecision::Prompt);
    }

protected:
    ~UIDelegate() = default;
};

}
