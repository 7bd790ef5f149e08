#pragma once

#include "BuildSettings.h"

#include "platform/web/NavigationDelegate.h"
#include "platform/web/UIDelegate.h"
#include "platform/web/WebView.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class PopupController;

namespace ui {
class AlertAction;
class AlertController;
class ViewController;
}

// Makes and watches over every web view of the app: one host per web view
// (and per popup window). The host gives its views the app's configuration
// and looks, decides where their pages may go (other schemes and the
// messaging and app-store hosts are cancelled and handed off: opened, or
// asked about, only for the user's own click on the page that is shown,
// never for a frame of another site), passes TLS challenges to the robot
// trust rule, reports failed loads through onError, opens popups and shows
// script dialogs over its owner. A page is shown when the key window shows
// its web view (ui::Window::isShowing): only that page may open a window
// or ask the user anything.
//
// Made with std::make_shared; main queue only. Whoever makes a host keeps it
// as long as its web views (they hold it weakly); the host holds its owner
// weakly and its views not at all.
class WebHost final : public ui::NavigationDelegate,
                      public ui::UIDelegate,
                      public std::enable_shared_from_this<WebHost> {
public:
    // Pages of these hosts (compared whole, in lower case) are handed to the
    // system and never shown in the app.
    static constexpr std::array<std::string_view, 5> externalHosts = build::externalHosts;
    // The URL schemes that may load inside a web view.
    static constexpr std::array<std::string_view, 6> allowedSchemes { "http", "https", "about", "blob", "data", "file" };
    // Every web view presents itself as a phone browser, so the product's
    // sites serve their mobile layout.
    static constexpr std::string_view userAgent =
        "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Mobile/15E148 Safari/604.1";
    // The environment variable a developer sets to 1 when starting the app
    // to get the web inspector on every page.
    static constexpr const char* inspectorVariable = "ZEL_WEB_INSPECTOR";
    // A page's dialog asked for within this time of the user's answer to its
    // last one is a page that keeps asking: the dialog offers to block the
    // page's dialogs.
    static constexpr std::chrono::milliseconds quickDialogInterval { 1000 };
    // Whether the app was started with inspectorVariable set to 1.
    static bool inspectorRequested();

    WebHost(std::weak_ptr<ui::ViewController> owner, bool robot);

    // The screen that shows this host's web views; dialogs and popups are
    // presented over it. Empty once it has gone.
    std::weak_ptr<ui::ViewController> owner;
    // True only for the robot page's host, whose views get a web process of
    // their own: any device on the network could serve that page.
    const bool robot;
    // Called with the app's sentence for it (webLoadErrorText) when a page
    // fails to load before a response (never for a cancelled load). Synchronously, on
    // the main queue, inside the failure report. Unset: failures go nowhere.
    std::function<void(const std::string&)> onError;

    // A new web view with this host as both delegates and the app's looks
    // (swipe navigation, bg background, not opaque, the user agent;
    // inspectable only when a developer asks for it: inspectorRequested).
    // Without a configuration the app's own is built (shared process pool,
    // persistent default store, inline media that needs no gesture, scripts
    // may open windows); a given one (a popup's, from its opener) is used
    // unchanged. Loads nothing.
    std::shared_ptr<ui::WebView> makeWebView(std::optional<ui::WebViewConfiguration> configuration = std::nullopt);

    // NavigationDelegate. Every answer is given at once, before returning.
    void decidePolicyForNavigationAction(ui::WebView&, const ui::NavigationAction&, ui::NavigationDecisionHandler) override;
    void didReceiveAuthenticationChallenge(ui::WebView&, const ui::AuthenticationChallenge&, ui::ChallengeCompletionHandler) override;
    void didFailProvisionalNavigation(ui::WebView&, const ui::WebError&) override;
    // A page whose process ended says so in place of its frozen frame, and
    // counts as a failed load (onError); its view's reload() brings it back.
    void webContentProcessDidTerminate(ui::WebView&) override;
    // A new page: its dialogs are heard again, however the last page asked.
    void didCommitNavigation(ui::WebView&) override;

    // UIDelegate. A window for an external host is handed off (as a link
    // is) and none opens. Any other window opens as a popup over the owner
    // only for the user's click in the page that is shown, and only while no
    // other popup of this host's is open; otherwise the page gets no window.
    // A close request dismisses the top popup only when the request comes
    // from that popup's own page.
    std::shared_ptr<ui::WebView> createWebView(ui::WebView&, const ui::WebViewConfiguration&, const ui::NavigationAction&) override;
    void webViewDidClose(ui::WebView&) override;
    // Script dialogs are alerts over the owner's top presenter, titled with
    // the page's host ("<host> cho biết"), answered when the user chooses
    // ("OK", "Huỷ"), their text shown as any outside text is (one line, cut:
    // shownText); a dialog gone without a choice leaves the answer to the
    // web view. A page that asks again within quickDialogInterval of its
    // last answer is offered one more action ("Chặn hộp thoại của trang
    // này", never Enter's or Escape's): it answers neutrally, and so is every
    // dialog of the page from then on, at once, until a new page commits. A
    // page that is not shown (another tab, another site, a robot page off
    // screen) or whose owner is gone gets the neutral answer at once and
    // shows nothing. Capture requests of the shown page are left to the web
    // view's own question (Prompt), which names the origin; any other page's
    // are denied. Both at once.
    void runJavaScriptAlert(ui::WebView&, const std::string& message, ui::AlertCompletionHandler) override;
    void runJavaScriptConfirm(ui::WebView&, const std::string& message, ui::ConfirmCompletionHandler) override;
    void runJavaScriptTextInput(ui::WebView&, const std::string& prompt, const std::optional<std::string>& defaultText,
                                ui::TextInputCompletionHandler) override;
    void requestMediaCapturePermission(ui::WebView&, const std::string& origin, ui::MediaCaptureType,
                                       ui::PermissionDecisionHandler) override;

private:
    // A URL the page would leave for another program: opened, asked about
    // or refused, as the user's part in it allows.
    void handOff(const ui::WebView& webView, const ui::NavigationAction& action);
    // Asks over the owner whether the scheme's program may open the URL,
    // naming the origin whose link it is (asker) where that is known, "Huỷ"
    // first; nothing when the owner is gone or a question is open.
    void askToOpen(const std::string& url, const std::string& scheme, const std::optional<std::string>& asker);
    // Hands the URL to the desktop; when nothing there can open it, an alert
    // over the owner says which kind of link it was.
    void open(const std::string& url);
    // The owner, while the web view is on screen: only the page the user
    // sees may ask the user anything.
    std::shared_ptr<ui::ViewController> dialogPresenter(const ui::WebView& webView) const;
    // The same, for a script dialog: none while the page's dialogs are
    // blocked.
    std::shared_ptr<ui::ViewController> scriptDialogPresenter(const ui::WebView& webView) const;
    // The page's completion, noting when the user answered.
    template <typename... Args>
    platform::OnceCallback<void(Args...)> notingAnswer(platform::OnceCallback<void(Args...)> completion);
    // Presents the page's dialog over the presenter, with the block action
    // when the page asks in quick succession; ok stays Enter's choice.
    void presentScriptDialog(ui::ViewController& presenter, const std::shared_ptr<ui::AlertController>& dialog,
                             const std::shared_ptr<ui::AlertAction>& ok, std::function<void()> answerNeutrally);
    // A script dialog of the page, titled with its host.
    static std::shared_ptr<ui::AlertController> makeDialog(const ui::WebView& webView, const std::string& message);

    bool asking_ = false;
    // When the user last answered a dialog of the current page.
    std::optional<std::chrono::steady_clock::time_point> lastDialogAnswer_;
    bool dialogsBlocked_ = false;
    // The popup this host's page opened, while it is open.
    std::weak_ptr<PopupController> popup_;
};
