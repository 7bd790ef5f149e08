#pragma once

#include "GObjectPtr.h"
#include "NetworkSession.h"

#include "platform/dispatch/WeakPtrFactory.h"
#include "platform/gtk/DesktopTexts.h"
#include "platform/web/WebEngine.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class WebEngineClient;
class WebView;
struct AuthenticationChallenge;
struct WebViewConfiguration;
}

namespace gtkui {

class PullToRefresh;

// The WebKitGTK engine behind ui::WebView: one WebKitWebView per view, shown
// by the renderer as the view (the engine puts its widget in the view's peer
// slot), and WebKit's signals turned into the reports of WebEngineClient.
//
// - Views whose configurations share a ui::WebProcessPool share one
//   WebKitWebContext (WebContextPeer). The Default data store is one
//   persistent network session in the app's data and cache folders, the
//   NonPersistent one an ephemeral session, one of each per proxy choice
//   (the direct persistent one in folders beside the others); each is made
//   once per install().
// - Every navigation action and new-window action is put to the client.
//   WebKitGTK does not say which frame a navigation action is for, so each is
//   reported as UnknownFrame (a new-window action as NewWindow), with the
//   request's Referer as its sourceURL where WebKit sets one.
// - A server certificate that fails the system's rules becomes a server-trust
//   challenge with the chain the server sent. An accepted certificate is
//   allowed in the network session for that host and the page is loaded
//   again; otherwise the load fails as untrusted. The same rule holds at every
//   commit: an HTTPS page that comes with a certificate the system refuses,
//   and that no challenge accepted in this session for that host, is hidden
//   and put to the client as a challenge too. WebKit serves pages from its
//   disk cache with the certificate they once came with and no check at all,
//   so without this a page accepted in an earlier launch would be shown
//   whatever the delegate says now.
// - Failures before the first response reach didFailProvisionalNavigation
//   as a code of the model (WebErrors.h), which the app words; WebKit's own
//   error page is never shown: the view keeps what it showed.
// - Script dialogs and capture requests are answered when the client answers;
//   the page waits until then. A capture request the client leaves to the
//   user shows CapturePermissionPrompt.
// - A web process that ends on its own (a crash, the out-of-memory killer)
//   is reported as webContentProcessDidTerminate; the view's placeholder,
//   a line of text over the page, hides the frozen last frame until the next
//   page commits.
// - What no page may have (fullscreen, pointer lock, logins, dead context
//   menu items): PageLimits.
// - Pull to refresh, Ctrl+R and F5: PullToRefresh.
//
// Made by the factory install() puts in place; owned by its view. Main queue
// only. No C++ exception leaves a WebKit or GTK callback: they are noexcept.
class WebKitEngine final : public ui::WebEngine {
public:
    struct Options {
        // Where the Default data store keeps its data and caches.
        WebDataFolders folders;
        // Tests only: a fake camera and microphone instead of the machine's.
        bool mockCaptureDevices = false;
        // The words of the question a capture request left to the user asks.
        DesktopTexts::CaptureQuestion captureQuestion;
    };

    // Makes every ui::WebView made from now on a WebKit one, with its data in
    // the app's folders under the user's data and cache folders. The app's
    // main calls it once, before the first web view is made.
    static void install(std::string_view appFolder, DesktopTexts::CaptureQuestion captureQuestion);
    // Tests: folders of their own. Installing again gives views made from
    // then on new network sessions; views made before keep theirs.
    static void install(Options options);
    // The engine of a view made before the engine module was loaded
    // (DeferredWebEngine), with the folders of the last install(): its
    // widget goes in `box`, the widget the view already shows.
    static std::unique_ptr<ui::WebEngine> makeInside(ui::WebView& view, ui::WebEngineClient& client, GtkWidget* box);

    // The engine of a view made while the factory was installed, or made
    // later for a view made before the module was loaded; null when the view
    // has another engine.
    static WebKitEngine* of(const ui::WebView& view);

    ~WebKitEngine() override;

    WebKitEngine(const WebKitEngine&) = delete;
    WebKitEngine& operator=(const WebKitEngine&) = delete;

    WebKitWebView* webView() const { return webView_.get(); }
    // What the view shows: the page, with the refresh spinner over it.
    GtkWidget* widget() const { return GTK_WIDGET(overlay_.get()); }
    const PullToRefresh& pullToRefresh() const { return *pullToRefresh_; }

    // WebEngine.
    void load(const ui::UrlRequest& request) override;
    void reload() override;
    void goBack() override;
    bool canGoBack() const override;
    std::optional<std::string> url() const override;
    void setCustomUserAgent(const std::optional<std::string>& userAgent) override;
    void setAllowsBackForwardNavigationGestures(bool allows) override;
    void setBackground(std::optional<ui::Color> color, bool opaque) override;
    void setInspectable(bool inspectable) override;
    void setPlaceholder(const std::optional<std::string>& text) override;

private:
    struct Environment;
    // When a certificate is judged: WebKit refused it while connecting, or a
    // page came with it without a check.
    enum class TrustMoment { Connection, Commit };

    static std::shared_ptr<Environment>& installed();
    WebKitEngine(ui::WebView& view, ui::WebEngineClient& client, Environment& environment, GtkWidget* box);

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self) noexcept;
    static gboolean onLoadFailedWithTlsErrors(WebKitWebView*, char* uri, GTlsCertificate*, GTlsCertificateFlags,
                                              gpointer self) noexcept;
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError*, gpointer self) noexcept;
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self) noexcept;
    static void onTitleChanged(WebKitWebView*, GParamSpec*, gpointer self) noexcept;
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self) noexcept;
    static void onClose(WebKitWebView*, gpointer self) noexcept;
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self) noexcept;
    static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest*, gpointer self) noexcept;
    static gboolean onLoadTimeout(gpointer self) noexcept;
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) noexcept;

    void decideNavigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    // Puts the certificate to the client and acts on the answer, now or when
    // it comes.
    void judgeCertificate(const std::string& uri, GTlsCertificate* certificate, TrustMoment moment);
    void certificateJudged(const std::string& uri, TrustMoment moment, bool accepted);
    void checkCertificateAtCommit();
    void conceal();
    void reveal();
    void stopLoadTimer();

    ui::WebView& view_;
    ui::WebEngineClient& client_;
    std::shared_ptr<NetworkSession> session_;
    std::shared_ptr<const DesktopTexts::CaptureQuestion> captureQuestion_;
    GObjectPtr<GtkOverlay> overlay_;
    GObjectPtr<WebKitWebView> webView_;
    // Over the page, in its place, while a placeholder is shown.
    GtkLabel* placeholder_ = nullptr;
    std::unique_ptr<PullToRefresh> pullToRefresh_;

    // Counts the main frame's loads (WebKit's STARTED), so that an answer
    // that comes late can tell whether its load is still the current one.
    unsigned loadGeneration_ = 0;
    // The load timer of a load the app asked for, and whether it fired
    // (until the load it stopped ends, another commits, or the app loads
    // again).
    guint loadTimer_ = 0;
    bool timedOut_ = false;
    // From the app's load until WebKit asks about its navigation: the first
    // question after a load is that load's, and a refusal ends its timer.
    bool appLoadAsked_ = false;
    // The page is hidden until a challenge accepts its certificate, or the
    // empty page that replaces it is in.
    bool concealed_ = false;
    std::optional<std::string> blanking_;
    // Answers and late work come back only while this lives.
    platform::WeakPtrFactory<WebKitEngine> weakFactory_ { this };
};

}
