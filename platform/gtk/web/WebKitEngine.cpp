#include "WebKitEngine.h"

#include "CapturePermissionPrompt.h"
#include "PageLimits.h"
#include "PullToRefresh.h"
#include "WebContextPeer.h"
#include "WebErrors.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/gtk/DeferredWebEngine.h"
#include "platform/gtk/WidgetPeer.h"
#include "platform/web/WebEngineClient.h"
#include "platform/web/WebView.h"

#include <map>
#include <utility>

namespace gtkui {

// What the views of one install() share: the options and the network
// sessions, one per data store and proxy choice, each made when a view
// first needs it.
struct WebKitEngine::Environment {
    Options options;
    // Shared with the views, which may outlive a later install().
    std::shared_ptr<const DesktopTexts::CaptureQuestion> captureQuestion;
    std::map<std::pair<ui::WebsiteDataStore, ui::NetworkProxy>, std::shared_ptr<NetworkSession>> sessions;

    std::shared_ptr<NetworkSession> session(ui::WebsiteDataStore store, ui::NetworkProxy proxy)
    {
        auto& session = sessions[{ store, proxy }];
        if (session)
            return session;
        if (store == ui::WebsiteDataStore::NonPersistent)
            session = std::make_shared<NetworkSession>(proxy);
        else
            session = std::make_shared<NetworkSession>(foldersFor(proxy), proxy);
        return session;
    }

    // Two persistent sessions may not share their folders: the direct one
    // keeps its data beside the other's.
    WebDataFolders foldersFor(ui::NetworkProxy proxy) const
    {
        if (proxy == ui::NetworkProxy::System)
            return options.folders;
        return { options.folders.data + "-direct", options.folders.cache + "-direct" };
    }
};

namespace {

struct ScriptDialogUnref {
    void operator()(WebKitScriptDialog* dialog) const { webkit_script_dialog_unref(dialog); }
};
// Owns a reference on a script dialog; the page waits until it is closed.
using ScriptDialogPtr = std::unique_ptr<WebKitScriptDialog, ScriptDialogUnref>;

struct UriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

std::optional<std::string> requestUrl(WebKitURIRequest* request)
{
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri || !*uri)
        return std::nullopt;
    return std::string(uri);
}

// The most of a page's title a screen reader is given as the view's name: a
// page may make its title as long as it likes, and every byte of it would
// cross the accessibility bus at each change.
constexpr std::size_t spokenTitleBytes = 1024;

// The title cut at a character boundary within spokenTitleBytes (WebKit
// gives it as UTF-8).
std::string spokenTitle(const char* title)
{
    std::string_view text = title ? title : "";
    if (text.size() <= spokenTitleBytes)
        return std::string(text);
    const char* end = g_utf8_find_prev_char(text.data(), text.data() + spokenTitleBytes + 1);
    return std::string(text.data(), end ? end : text.data());
}

// WebKitGTK names no frame for a navigation (its frame name is the link's
// target, "_blank", and nothing for a subframe), so a navigation in the page
// is UnknownFrame. Who made it shows only in the Referer WebKit puts on the
// request: the source document's address for a web address, cut to its
// origin or left out as the page's referrer policy says, and never there for
// another program's link.
ui::NavigationAction navigationOf(WebKitNavigationAction* action, ui::NavigationTarget target)
{
    auto* request = webkit_navigation_action_get_request(action);
    ui::NavigationAction navigation;
    navigation.url = requestUrl(request);
    navigation.target = target;
    navigation.gesture = webkit_navigation_action_is_user_gesture(action) ? ui::UserGesture::Yes : ui::UserGesture::No;
    SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
    if (const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr; referrer && *referrer)
        navigation.sourceURL = referrer;
    return navigation;
}

ui::CertificateData derOf(GTlsCertificate* certificate)
{
    GByteArray* der = nullptr;
    g_object_get(certificate, "certificate", &der, nullptr);
    if (!der)
        return {};
    ui::CertificateData data(der->data, der->data + der->len);
    g_byte_array_unref(der);
    return data;
}

// The server-trust challenge for a page at `uri` that came with `certificate`
// (null when WebKit had none to give).
ui::AuthenticationChallenge serverTrustChallenge(const std::string& uri, GTlsCertificate* certificate)
{
    ui::AuthenticationChallenge challenge;
    challenge.authenticationMethod = std::string(ui::authenticationMethodServerTrust);
    if (UriPtr parsed { g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr) }) {
        if (const char* host = g_uri_get_host(parsed.get())) {
            GCharPtr lower(g_ascii_strdown(host, -1));
            challenge.host = lower.get();
        }
        int port = g_uri_get_port(parsed.get());
        challenge.port = port > 0 ? port : 443;
    }
    if (certificate) {
        ui::ServerTrust trust;
        for (GTlsCertificate* link = certificate; link; link = g_tls_certificate_get_issuer(link))
            trust.certificateChain.push_back(derOf(link));
        challenge.serverTrust = std::move(trust);
    }
    return challenge;
}

GObjectPtr<WebKitSettings> makeSettings(const ui::WebViewConfiguration& configuration, bool mockCaptureDevices)
{
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(),
                                                                  configuration.preferences.javaScriptCanOpenWindowsAutomatically);
    webkit_settings_set_media_playback_requires_user_gesture(
        settings.get(), configuration.mediaTypesRequiringUserActionForPlayback != ui::AudiovisualMediaTypes::None);
    webkit_settings_set_media_playback_allows_inline(settings.get(), configuration.allowsInlineMediaPlayback);
    // Pages may ask for the camera and the microphone; the permission request
    // decides, not a switch that hides the devices from every page.
    webkit_settings_set_enable_media_stream(settings.get(), TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings.get(), mockCaptureDevices);
    return settings;
}

// Autoplay is a website policy, fixed when the view is made: without it
// WebKit still refuses media that starts with sound, whatever the settings say.
GObjectPtr<WebKitWebsitePolicies> makePolicies(const ui::WebViewConfiguration& configuration)
{
    WebKitAutoplayPolicy autoplay = WEBKIT_AUTOPLAY_DENY;
    switch (configuration.mediaTypesRequiringUserActionForPlayback) {
    case ui::AudiovisualMediaTypes::None:
        autoplay = WEBKIT_AUTOPLAY_ALLOW;
        break;
    case ui::AudiovisualMediaTypes::Audio:
        autoplay = WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND;
        break;
    case ui::AudiovisualMediaTypes::Video:
    case ui::AudiovisualMediaTypes::All:
        autoplay = WEBKIT_AUTOPLAY_DENY;
        break;
    }
    return GObjectPtr<WebKitWebsitePolicies>(webkit_website_policies_new_with_policies("autoplay", autoplay, nullptr));
}

std::string originOf(const char* uri)
{
    if (!uri || !*uri)
        return {};
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    GCharPtr text(webkit_security_origin_to_string(origin));
    webkit_security_origin_unref(origin);
    return text ? text.get() : "";
}

ui::MediaCaptureType captureTypeOf(WebKitUserMediaPermissionRequest* request)
{
    bool audio = webkit_user_media_permission_is_for_audio_device(request);
    bool video = webkit_user_media_permission_is_for_video_device(request);
    if (audio && video)
        return ui::MediaCaptureType::CameraAndMicrophone;
    return video ? ui::MediaCaptureType::Camera : ui::MediaCaptureType::Microphone;
}

void answerPermission(WebKitPermissionRequest* request, bool allowed)
{
    if (allowed)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
}

// Workaround for WebKit's DMA-BUF renderer, which composites pages into
// buffers from a DRM render node: where there is none (a headless X server,
// a container without /dev/dri) it composites anyway and the view stays
// empty, with nothing logged (WebKitGTK 2.50.6 of Debian 12; no upstream
// report or fix is known to us). Without a render node WebKit is told to draw
// without compositing, before its first web process starts. A choice made in
// the environment is left alone. WebKitAppScreensTest, which reads the pages'
// pixels under Xvfb, is what shows whether it is still needed.
void drawWithoutCompositingWhereNoRenderNode()
{
    if (g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE"))
        return;
    GDir* dri = g_dir_open("/dev/dri", 0, nullptr);
    bool renderNode = false;
    while (const char* name = dri ? g_dir_read_name(dri) : nullptr)
        renderNode = renderNode || g_str_has_prefix(name, "renderD");
    if (dri)
        g_dir_close(dri);
    if (!renderNode)
        g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
}

}

void WebKitEngine::install(std::string_view appFolder, DesktopTexts::CaptureQuestion captureQuestion)
{
    install(Options { .folders = WebDataFolders::forApp(appFolder), .captureQuestion = std::move(captureQuestion) });
}

std::shared_ptr<WebKitEngine::Environment>& WebKitEngine::installed()
{
    static auto* environment = new std::shared_ptr<Environment>();
    return *environment;
}

void WebKitEngine::install(Options options)
{
    drawWithoutCompositingWhereNoRenderNode();
    auto environment = std::make_shared<Environment>();
    environment->captureQuestion = std::make_shared<const DesktopTexts::CaptureQuestion>(options.captureQuestion);
    environment->options = std::move(options);
    installed() = environment;
    ui::WebView::setEngineFactory([environment](ui::WebView& view, ui::WebEngineClient& client) -> std::unique_ptr<ui::WebEngine> {
        return std::unique_ptr<ui::WebEngine>(new WebKitEngine(view, client, *environment, nullptr));
    });
}

std::unique_ptr<ui::WebEngine> WebKitEngine::makeInside(ui::WebView& view, ui::WebEngineClient& client, GtkWidget* box)
{
    return std::unique_ptr<ui::WebEngine>(new WebKitEngine(view, client, *installed(), box));
}

WebKitEngine* WebKitEngine::of(const ui::WebView& view)
{
    if (auto* engine = dynamic_cast<WebKitEngine*>(&view.engine()))
        return engine;
    return dynamic_cast<WebKitEngine*>(DeferredWebEngine::loadedEngineOf(view));
}

WebKitEngine::WebKitEngine(ui::WebView& view, ui::WebEngineClient& client, Environment& environment, GtkWidget* box)
    : view_(view)
    , client_(client)
{
    ASSERT_MAIN_QUEUE();
    const auto& configuration = view.configuration();
    auto settings = makeSettings(configuration, environment.options.mockCaptureDevices);
    auto policies = makePolicies(configuration);
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    auto related = configuration.relatedWebView.lock();
    WebKitEngine* opener = related ? of(*related) : nullptr;
    auto& pool = WebContextPeer::of(*configuration.processPool);
    // A window a page opened is related to its opener, so that it runs in
    // the opener's web process and the opener can script it; a view that
    // shares its pool's web process is related to the pool's sharing view.
    // The context and the network session come with the relation; settings
    // and content manager do not.
    const bool sharing = !opener && configuration.sharesWebProcess;
    session_ = opener ? opener->session_ : environment.session(configuration.websiteDataStore, configuration.proxy);
    captureQuestion_ = environment.captureQuestion;
    GObjectPtr<WebKitWebView> relative = opener ? refGObject(opener->webView()) : nullptr;
    if (sharing)
        relative = pool.sharedProcessView(session_->session());
    GtkWidget* page = nullptr;
    if (relative) {
        page = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", relative.get(), "settings", settings.get(),
                                       "user-content-manager", content.get(), "website-policies", policies.get(), nullptr));
    } else {
        page = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", pool.context(),
                                       "network-session", session_->session(), "settings", settings.get(),
                                       "user-content-manager", content.get(), "website-policies", policies.get(), nullptr));
        if (sharing)
            pool.setSharedProcessView(WEBKIT_WEB_VIEW(page));
    }
    webView_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(page)));
    gtk_widget_set_hexpand(page, TRUE);
    gtk_widget_set_vexpand(page, TRUE);

    // Only a frame for the pull-to-refresh spinner: to a screen reader a
    // generic container, not one named by its type.
    overlay_.reset(GTK_OVERLAY(g_object_ref_sink(
        g_object_new(GTK_TYPE_OVERLAY, "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr))));
    gtk_overlay_set_child(overlay_.get(), page);
    pullToRefresh_ = std::make_unique<PullToRefresh>(overlay_.get(), webView_.get(), view);
    placeholder_ = GTK_LABEL(gtk_label_new(nullptr));
    gtk_label_set_wrap(placeholder_, TRUE);
    gtk_label_set_wrap_mode(placeholder_, PANGO_WRAP_WORD_CHAR);
    gtk_label_set_justify(placeholder_, GTK_JUSTIFY_CENTER);
    gtk_widget_set_halign(GTK_WIDGET(placeholder_), GTK_ALIGN_CENTER);
    gtk_widget_set_valign(GTK_WIDGET(placeholder_), GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(GTK_WIDGET(placeholder_), 24);
    gtk_widget_set_margin_end(GTK_WIDGET(placeholder_), 24);
    gtk_widget_set_visible(GTK_WIDGET(placeholder_), FALSE);
    gtk_overlay_add_overlay(overlay_.get(), GTK_WIDGET(placeholder_));

    g_signal_connect(page, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(page, "load-failed-with-tls-errors", G_CALLBACK(onLoadFailedWithTlsErrors), this);
    g_signal_connect(page, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(page, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(page, "notify::title", G_CALLBACK(onTitleChanged), nullptr);
    g_signal_connect(page, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(page, "close", G_CALLBACK(onClose), this);
    g_signal_connect(page, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(page, "permission-request", G_CALLBACK(onPermissionRequest), this);
    g_signal_connect(page, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    PageLimits::apply(webView_.get());

    if (box)
        gtk_box_append(GTK_BOX(box), widget());
    else
        view.setPeer(std::make_unique<WidgetPeer>(widget()));
}

WebKitEngine::~WebKitEngine()
{
    ASSERT_MAIN_QUEUE();
    stopLoadTimer();
    g_signal_handlers_disconnect_by_data(webView_.get(), this);
    pullToRefresh_.reset();
    // The engine may go in the middle of one of the web view's own signals
    // (a popup dismissed from its close signal): the widgets are let go of
    // once that emission is over.
    platform::MainQueue::shared().async([webView = std::move(webView_), overlay = std::move(overlay_)] {});
}

// Navigation.

void WebKitEngine::load(const ui::UrlRequest& request)
{
    ASSERT_MAIN_QUEUE();
    GObjectPtr<WebKitURIRequest> uriRequest(webkit_uri_request_new(request.url.c_str()));
    // WebKitGTK takes no cache mode per request: a reload that ignores the
    // cache asks the server to revalidate.
    if (request.cachePolicy == ui::RequestCachePolicy::ReloadIgnoringLocalCacheData) {
        SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest.get());
        soup_message_headers_replace(headers, "Cache-Control", "no-cache");
        soup_message_headers_replace(headers, "Pragma", "no-cache");
    }
    stopLoadTimer();
    timedOut_ = false;
    if (request.timeout.count() > 0)
        loadTimer_ = g_timeout_add(static_cast<guint>(request.timeout.count()), onLoadTimeout, this);
    appLoadAsked_ = true;
    webkit_web_view_load_request(webView_.get(), uriRequest.get());
}

void WebKitEngine::reload()
{
    ASSERT_MAIN_QUEUE();
    if (url())
        webkit_web_view_reload(webView_.get());
}

void WebKitEngine::goBack()
{
    ASSERT_MAIN_QUEUE();
    if (canGoBack())
        webkit_web_view_go_back(webView_.get());
}

bool WebKitEngine::canGoBack() const
{
    return webkit_web_view_can_go_back(webView_.get());
}

std::optional<std::string> WebKitEngine::url() const
{
    const char* uri = webkit_web_view_get_uri(webView_.get());
    if (!uri || !*uri)
        return std::nullopt;
    return std::string(uri);
}

// Settings.

void WebKitEngine::setCustomUserAgent(const std::optional<std::string>& userAgent)
{
    webkit_settings_set_user_agent(webkit_web_view_get_settings(webView_.get()), userAgent ? userAgent->c_str() : nullptr);
}

void WebKitEngine::setAllowsBackForwardNavigationGestures(bool allows)
{
    webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(webView_.get()), allows);
}

void WebKitEngine::setBackground(std::optional<ui::Color> color, bool opaque)
{
    GdkRGBA rgba { 1, 1, 1, 1 };
    if (color)
        rgba = { float(color->redFraction()), float(color->greenFraction()), float(color->blueFraction()),
                 opaque ? 1.0f : float(color->alphaFraction()) };
    webkit_web_view_set_background_color(webView_.get(), &rgba);
}

void WebKitEngine::setInspectable(bool inspectable)
{
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(webView_.get()), inspectable);
}

// The page is made see-through and deaf to the pointer rather than covered:
// its last frame, frozen, must not show through or take clicks. It stays in
// the layout, so a view placed anew while the line shows (its tab shown
// again) keeps the page's place, with the line in its middle.
void WebKitEngine::setPlaceholder(const std::optional<std::string>& text)
{
    gtk_label_set_text(placeholder_, text ? text->c_str() : "");
    gtk_widget_set_visible(GTK_WIDGET(placeholder_), text.has_value());
    gtk_widget_set_opacity(GTK_WIDGET(webView_.get()), text ? 0 : 1);
    gtk_widget_set_can_target(GTK_WIDGET(webView_.get()), !text);
}

// Policy.

gboolean WebKitEngine::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self) noexcept
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // A response the view cannot show would become a download, which the
        // app has no place for: it fails as a page that cannot be shown.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (webkit_response_policy_decision_is_mime_type_supported(response))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    static_cast<WebKitEngine*>(self)->decideNavigation(decision, type);
    return TRUE;
}

void WebKitEngine::decideNavigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto navigation = navigationOf(action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? ui::NavigationTarget::NewWindow
                                                                                                  : ui::NavigationTarget::UnknownFrame);
    // A refused load of the app's never starts, so nothing else would end
    // its timer; a later load has a timer of its own, which stays.
    bool appLoad = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && std::exchange(appLoadAsked_, false);
    guint timer = appLoad ? loadTimer_ : 0;
    auto weak = weakFactory_.weakPtr();
    // The decision is referenced by its handler: the answer may come after
    // the engine and the view are gone, and it is still WebKit's to hear.
    client_.decidePolicyForNavigationAction(navigation, [decision = refGObject(decision), timer, weak](ui::NavigationActionPolicy policy) {
        if (policy == ui::NavigationActionPolicy::Allow) {
            webkit_policy_decision_use(decision.get());
            return;
        }
        webkit_policy_decision_ignore(decision.get());
        if (auto* self = weak.get(); self && timer && self->loadTimer_ == timer)
            self->stopLoadTimer();
    });
}

// Trust.

gboolean WebKitEngine::onLoadFailedWithTlsErrors(WebKitWebView*, char* uri, GTlsCertificate* certificate,
                                                 GTlsCertificateFlags, gpointer self) noexcept
{
    static_cast<WebKitEngine*>(self)->judgeCertificate(uri ? uri : "", certificate, TrustMoment::Connection);
    return TRUE;
}

// Handles what follows in every case, a refusal too (reported here rather
// than through WebKit's load-failed), so that an answer given at once and one
// given later take the same path.
void WebKitEngine::judgeCertificate(const std::string& uri, GTlsCertificate* certificate, TrustMoment moment)
{
    auto challenge = serverTrustChallenge(uri, certificate);
    struct Judgement {
        bool inCall = true;
        bool answered = false;
        bool accepted = false;
    };
    auto judgement = std::make_shared<Judgement>();
    auto leaf = challenge.serverTrust ? challenge.serverTrust->certificateChain.front() : ui::CertificateData {};
    auto weak = weakFactory_.weakPtr();
    client_.didReceiveAuthenticationChallenge(
        challenge,
        [judgement, weak, session = session_, certificate = refGObject(certificate), host = challenge.host,
         leaf = std::move(leaf), uri, moment,
         generation = loadGeneration_](ui::AuthChallengeDisposition disposition, std::optional<ui::Credential> credential) {
            // The credential must vouch for the very certificate the server
            // showed: that leaf, for that host, and nothing else.
            bool accepted = disposition == ui::AuthChallengeDisposition::UseCredential && certificate && credential
                && !credential->trust.certificateChain.empty() && credential->trust.certificateChain.front() == leaf;
            if (accepted)
                session->acceptCertificate(host, certificate.get());
            judgement->answered = true;
            judgement->accepted = accepted;
            if (judgement->inCall)
                return;
            // Answered later: only for the load it was asked about.
            auto* self = weak.get();
            if (self && self->loadGeneration_ == generation)
                self->certificateJudged(uri, moment, accepted);
        });
    judgement->inCall = false;
    if (!weak.get() || !judgement->answered)
        return;
    certificateJudged(uri, moment, judgement->accepted);
}

void WebKitEngine::certificateJudged(const std::string& uri, TrustMoment moment, bool accepted)
{
    if (accepted) {
        if (moment == TrustMoment::Connection)
            webkit_web_view_load_uri(webView_.get(), uri.c_str());
        else
            reveal();
        return;
    }
    if (moment == TrustMoment::Commit) {
        // The page that came without a check must not stay: an empty page
        // takes its place, and the view shows again once that is in.
        blanking_ = uri;
        webkit_web_view_load_alternate_html(webView_.get(), "", uri.c_str(), nullptr);
    }
    stopLoadTimer();
    client_.didFailProvisionalNavigation(untrustedCertificateError());
}

void WebKitEngine::checkCertificateAtCommit()
{
    auto uri = url();
    if (blanking_ && uri == blanking_) {
        blanking_.reset();
        reveal();
        return;
    }
    blanking_.reset();
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors {};
    if (!uri || !webkit_web_view_get_tls_info(webView_.get(), &certificate, &errors) || errors == 0) {
        reveal();
        return;
    }
    auto host = serverTrustChallenge(*uri, nullptr).host;
    if (certificate && session_->isAccepted(host, certificate)) {
        reveal();
        return;
    }
    // Served from the cache (or over a connection opened before) past the
    // check a connection gets: hidden until a challenge accepts it.
    conceal();
    judgeCertificate(*uri, certificate, TrustMoment::Commit);
}

void WebKitEngine::conceal()
{
    concealed_ = true;
    gtk_widget_set_opacity(GTK_WIDGET(webView_.get()), 0);
}

void WebKitEngine::reveal()
{
    if (!concealed_)
        return;
    concealed_ = false;
    gtk_widget_set_opacity(GTK_WIDGET(webView_.get()), 1);
}

// Loading.

// A screen reader names the view by the page it shows, not by its type.
void WebKitEngine::onTitleChanged(WebKitWebView* webView, GParamSpec*, gpointer) noexcept
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(webView), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   spokenTitle(webkit_web_view_get_title(webView)).c_str(), -1);
}

void WebKitEngine::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) noexcept
{
    auto& self = *static_cast<WebKitEngine*>(data);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        // Not the end of a time-out: on a busy machine the stopped load's
        // own start can come after its timer, and its cancellation after that.
        ++self.loadGeneration_;
        break;
    case WEBKIT_LOAD_COMMITTED:
        self.stopLoadTimer();
        self.timedOut_ = false;
        self.setPlaceholder(std::nullopt);
        self.checkCertificateAtCommit();
        self.client_.didCommitNavigation();
        break;
    case WEBKIT_LOAD_FINISHED:
        self.stopLoadTimer();
        self.timedOut_ = false;
        break;
    case WEBKIT_LOAD_REDIRECTED:
        break;
    }
}

gboolean WebKitEngine::onLoadFailed(WebKitWebView*, WebKitLoadEvent event, char*, GError* error, gpointer data) noexcept
{
    auto& self = *static_cast<WebKitEngine*>(data);
    self.stopLoadTimer();
    // After the first response the page stays as far as it got; the model
    // has no report for that.
    if (event != WEBKIT_LOAD_STARTED || !error)
        return TRUE;
    ui::WebError failure = webErrorFrom(*error);
    // The load the timer stopped has been reported as timed out; its
    // cancellation ends it.
    if (self.timedOut_ && failure.code == ui::WebError::cancelledCode) {
        self.timedOut_ = false;
        return TRUE;
    }
    self.client_.didFailProvisionalNavigation(failure);
    // TRUE keeps WebKit's error page away: the view keeps what it showed.
    return TRUE;
}

gboolean WebKitEngine::onLoadTimeout(gpointer data) noexcept
{
    auto& self = *static_cast<WebKitEngine*>(data);
    self.loadTimer_ = 0;
    self.timedOut_ = true;
    // WebKit ends a stopped provisional load quietly, or as cancelled (which
    // onLoadFailed then keeps to itself): the time-out is reported here.
    webkit_web_view_stop_loading(self.webView_.get());
    self.client_.didFailProvisionalNavigation(timedOutError());
    return G_SOURCE_REMOVE;
}

void WebKitEngine::stopLoadTimer()
{
    if (loadTimer_)
        g_source_remove(loadTimer_);
    loadTimer_ = 0;
}

void WebKitEngine::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) noexcept
{
    auto& self = *static_cast<WebKitEngine*>(data);
    // A load in progress went with the process; its timer must not report
    // it a second time.
    self.stopLoadTimer();
    self.timedOut_ = false;
    self.client_.webContentProcessDidTerminate();
}

// Windows.

GtkWidget* WebKitEngine::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) noexcept
{
    auto& self = *static_cast<WebKitEngine*>(data);
    auto opener = std::static_pointer_cast<ui::WebView>(self.view_.shared_from_this());
    ui::WebViewConfiguration configuration = self.view_.configuration();
    configuration.relatedWebView = opener;
    auto window = self.client_.createWebView(configuration, navigationOf(action, ui::NavigationTarget::NewWindow));
    WebKitEngine* engine = window ? of(*window) : nullptr;
    if (!engine)
        return nullptr;
    // WebKit keeps no reference on the view it is given: whoever made it
    // keeps it. It must live through this signal at least.
    platform::MainQueue::shared().async([window] {});
    return GTK_WIDGET(engine->webView());
}

void WebKitEngine::onClose(WebKitWebView*, gpointer data) noexcept
{
    static_cast<WebKitEngine*>(data)->client_.didClose();
}

// Script dialogs and permissions. Each handler holds WebKit's request
// itself, referenced, so it is answered also after the engine is gone.

gboolean WebKitEngine::onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) noexcept
{
    auto& self = *static_cast<WebKitEngine*>(data);
    // Workaround: WebKit's web view unrefs webView->priv->currentScriptDialog
    // after emitting script-dialog, while the dialog's completion clears that
    // pointer, so closing the dialog inside the signal dereferences null in
    // webkit_script_dialog_unref (WebKitGTK 2.50.6; no upstream report or fix
    // is known to us). An answer given inside the signal is only set; WebKit's
    // own unref closes the dialog right after the emission. WebKitDialogTest's
    // AHiddenPageOrOneWithNoOwnerLeftGetsTheNeutralAnswerAtOnce answers inside it.
    auto inSignal = std::make_shared<bool>(true);
    auto finish = [inSignal](ScriptDialogPtr held) {
        if (!*inSignal)
            webkit_script_dialog_close(held.get());
    };
    ScriptDialogPtr held(webkit_script_dialog_ref(dialog));
    std::string message = webkit_script_dialog_get_message(dialog);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
        self.client_.runJavaScriptAlert(message, [held = std::move(held), finish]() mutable { finish(std::move(held)); });
        break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        self.client_.runJavaScriptConfirm(message, [held = std::move(held), finish](bool confirmed) mutable {
            webkit_script_dialog_confirm_set_confirmed(held.get(), confirmed);
            finish(std::move(held));
        });
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
        const char* defaultText = webkit_script_dialog_prompt_get_default_text(dialog);
        std::optional<std::string> given;
        if (defaultText)
            given = defaultText;
        // Closed without a text, the prompt returns null to the page.
        self.client_.runJavaScriptTextInput(message, given, [held = std::move(held), finish](std::optional<std::string> text) mutable {
            if (text)
                webkit_script_dialog_prompt_set_text(held.get(), text->c_str());
            finish(std::move(held));
        });
        break;
    }
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        // The app asks nobody before a page is left.
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        break;
    }
    *inSignal = false;
    return TRUE;
}

gboolean WebKitEngine::onPermissionRequest(WebKitWebView* webView, WebKitPermissionRequest* request, gpointer data) noexcept
{
    // Other permissions get WebKit's own answer: denied.
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request))
        return FALSE;
    auto& self = *static_cast<WebKitEngine*>(data);
    auto type = captureTypeOf(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
    std::string origin = originOf(webkit_web_view_get_uri(webView));
    self.client_.requestMediaCapturePermission(
        origin, type,
        [request = refGObject(request), page = GWeakPtr<WebKitWebView>(webView), origin, type,
         question = self.captureQuestion_](ui::PermissionDecision decision) mutable {
            switch (decision) {
            case ui::PermissionDecision::Grant:
                answerPermission(request.get(), true);
                return;
            case ui::PermissionDecision::Deny:
                answerPermission(request.get(), false);
                return;
            case ui::PermissionDecision::Prompt:
                break;
            }
            auto shown = page.lock();
            if (!shown) {
                answerPermission(request.get(), false);
                return;
            }
            CapturePermissionPrompt::show(GTK_WIDGET(shown.get()), origin, type, *question,
                                          [request = std::move(request)](bool allowed) { answerPermission(request.get(), allowed); });
        });
    return TRUE;
}

}
