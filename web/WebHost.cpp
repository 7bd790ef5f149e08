#include "WebHost.h"

#include "PopupController.h"
#include "ProcessPool.h"

#include "Common/AppTexts.h"
#include "Common/ErrorTexts.h"
#include "Common/Palette.h"
#include "Common/RobotTrust.h"
#include "Common/ShownText.h"
#include "Common/TopPresenter.h"
#include "Common/ViewKit.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>

namespace texts = AppTexts::web;

namespace {

std::string lowerCased(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return lower;
}

struct GUriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// The parts of a URL the policy looks at, as GLib parses them. A text
// without a valid scheme has the empty scheme.
struct UrlParts {
    // In lower case.
    std::string scheme;
    // In lower case; none when the URL has no authority ("about:blank",
    // "data:…", "blob:https://…") or an empty one ("file:///…").
    std::optional<std::string> host;
    // "scheme://host[:port]", the port only when it is not the scheme's
    // default; none without a host.
    std::optional<std::string> origin;
};

UrlParts partsOf(std::string_view url)
{
    std::string text(url.substr(0, url.find('\0')));
    // Web engines read a backslash as a slash in web URLs; so does this.
    std::ranges::replace(text, '\\', '/');
    UrlParts parts;
    const char* scheme = g_uri_peek_scheme(text.c_str());
    if (!scheme)
        return parts;
    parts.scheme = scheme;
    std::unique_ptr<GUri, GUriUnref> parsed(
        g_uri_parse(text.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED | G_URI_FLAGS_SCHEME_NORMALIZE), nullptr));
    const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
    std::string_view name = host ? host : "";
    // "apps.test." is the same host as "apps.test" to the resolver.
    while (name.ends_with('.'))
        name.remove_suffix(1);
    if (name.empty())
        return parts;
    parts.host = lowerCased(name);
    bool bracketed = parts.host->find(':') != std::string::npos;
    int port = g_uri_get_port(parsed.get());
    parts.origin = parts.scheme + "://" + (bracketed ? "[" + *parts.host + "]" : *parts.host)
        + (port > 0 ? ":" + std::to_string(port) : "");
    return parts;
}

bool isExternalHost(const std::optional<std::string>& host)
{
    return host && std::ranges::find(WebHost::externalHosts, *host) != WebHost::externalHosts.end();
}

bool isAllowedScheme(const std::string& scheme)
{
    return std::ranges::find(WebHost::allowedSchemes, scheme) != WebHost::allowedSchemes.end();
}

bool isWebScheme(const std::string& scheme)
{
    return scheme == "http" || scheme == "https";
}

// What becomes of a URL that a page would leave for another program. As
// browsers do, only the user's own click in the page that is shown starts
// anything: a timer, a hidden page, a frame of another site or a redirect
// reaches nobody. A web link to one of the external hosts goes to the
// desktop's browser when it is known to be the page's own; any other
// program, or such a link whose document is not known (a frame of another
// site may withhold its Referer), is asked for first. A local path is never
// opened.
enum class HandOff { Refuse, Open, Ask };

HandOff handOffOf(const ui::NavigationAction& action, const UrlParts& parts, bool fromShownPage, bool whoseLinkIsKnown)
{
    if (!fromShownPage || action.gesture != ui::UserGesture::Yes || action.target == ui::NavigationTarget::Subframe)
        return HandOff::Refuse;
    // No program takes a URL without a scheme.
    if (!action.url || parts.scheme.empty() || ui::Application::namesLocalPath(*action.url))
        return HandOff::Refuse;
    if (isWebScheme(parts.scheme) && isExternalHost(parts.host) && whoseLinkIsKnown)
        return HandOff::Open;
    return HandOff::Ask;
}

// The origin whose link it is, where the engine tells: the document that made
// the navigation, else the page itself for a navigation known to be the main
// frame's. None when a frame of another site may have made it.
std::optional<std::string> askerOf(const ui::NavigationAction& action, const std::optional<std::string>& sourceOrigin,
                                   const std::optional<std::string>& pageOrigin)
{
    if (action.sourceURL)
        return sourceOrigin;
    if (action.target == ui::NavigationTarget::MainFrame)
        return pageOrigin;
    return std::nullopt;
}

bool isOnScreen(const ui::View& view)
{
    auto window = ui::Application::shared().keyWindow();
    return window && window->isShowing(view);
}

// A scheme is letters, digits and "+-.", but of any length.
std::string shownScheme(const std::string& scheme)
{
    constexpr std::size_t shownSchemeLength = 32;
    return scheme.substr(0, shownSchemeLength);
}

}

WebHost::WebHost(std::weak_ptr<ui::ViewController> owner, bool robot)
    : owner(std::move(owner))
    , robot(robot)
{
}

std::shared_ptr<ui::WebView> WebHost::makeWebView(std::optional<ui::WebViewConfiguration> configuration)
{
    ASSERT_MAIN_QUEUE();
    if (!configuration) {
        configuration.emplace();
        configuration->processPool = ZEL_Nivra::processPool();
        configuration->websiteDataStore = ui::WebsiteDataStore::Default;
        configuration->allowsInlineMediaPlayback = true;
        configuration->mediaTypesRequiringUserActionForPlayback = ui::AudiovisualMediaTypes::None;
        configuration->preferences.javaScriptCanOpenWindowsAutomatically = true;
        // The app's own sites share one web process; a robot's page, which
        // any device on the network could serve, keeps to its own.
        configuration->sharesWebProcess = !robot;
        // A robot's page and the setup page are on the local network: a
        // proxy cannot reach them, and would learn every address visited.
        configuration->proxy = robot ? ui::NetworkProxy::None : ui::NetworkProxy::System;
    }
    auto webView = std::make_shared<ui::WebView>(std::move(*configuration));
    webView->setNavigationDelegate(weak_from_this());
    webView->setUIDelegate(weak_from_this());
    webView->setAllowsBackForwardNavigationGestures(true);
    webView->setBackgroundColor(ZEL_Nivra::bg);
    webView->setOpaque(false);
    webView->setCustomUserAgent(std::string(userAgent));
    // The inspector is a developer's tool: on the desktop it sits in the
    // page's own menu, in front of every user, so it is there only when a
    // developer asked for it when starting the app.
    webView->setInspectable(inspectorRequested());
    return webView;
}

bool WebHost::inspectorRequested()
{
    const char* value = std::getenv(inspectorVariable);
    return value && std::string_view(value) == "1";
}

void WebHost::decidePolicyForNavigationAction(ui::WebView& webView, const ui::NavigationAction& action,
                                              ui::NavigationDecisionHandler decisionHandler)
{
    if (!action.url) {
        decisionHandler(ui::NavigationActionPolicy::Allow);
        return;
    }
    auto parts = partsOf(*action.url);
    // The page goes on: nothing waits for the desktop or the user, and the
    // decision follows the request.
    if (!isAllowedScheme(parts.scheme) || isExternalHost(parts.host)) {
        handOff(webView, action);
        decisionHandler(ui::NavigationActionPolicy::Cancel);
        return;
    }
    decisionHandler(ui::NavigationActionPolicy::Allow);
}

void WebHost::handOff(const ui::WebView& webView, const ui::NavigationAction& action)
{
    auto parts = partsOf(*action.url);
    auto pageOrigin = partsOf(webView.url().value_or("")).origin;
    auto sourceOrigin = action.sourceURL ? partsOf(*action.sourceURL).origin : std::nullopt;
    // A document of another origin in this page can only be a frame of
    // another site.
    bool fromAnotherSite = action.sourceURL && sourceOrigin != pageOrigin;
    // The page's own, or a document that named itself.
    bool whoseLinkIsKnown = action.sourceURL || action.target == ui::NavigationTarget::MainFrame;
    switch (handOffOf(action, parts, isOnScreen(webView) && !fromAnotherSite, whoseLinkIsKnown)) {
    case HandOff::Refuse:
        return;
    case HandOff::Open:
        return open(*action.url);
    case HandOff::Ask:
        return askToOpen(*action.url, parts.scheme, askerOf(action, sourceOrigin, pageOrigin));
    }
}

void WebHost::askToOpen(const std::string& url, const std::string& scheme, const std::optional<std::string>& asker)
{
    auto presenter = owner.lock();
    // One question at a time: a page that keeps asking is not heard until
    // the user has answered.
    if (!presenter || asking_)
        return;
    asking_ = true;
    auto dialog = std::make_shared<ui::AlertController>(
        texts::openOtherAppTitle, texts::openOtherAppMessage(asker ? std::optional(shownText(*asker)) : std::nullopt, shownScheme(scheme)),
        ui::AlertStyle::Alert);
    auto answered = [weak = weak_from_this(), url](bool opens) {
        auto self = weak.lock();
        if (!self)
            return;
        self->asking_ = false;
        if (opens)
            self->open(url);
    };
    auto cancel = std::make_shared<ui::AlertAction>(AppTexts::actions::cancel, ui::AlertActionStyle::Cancel,
                                                    [answered](ui::AlertAction&) { answered(false); });
    dialog->addAction(cancel);
    dialog->addAction(std::make_shared<ui::AlertAction>(AppTexts::actions::open, ui::AlertActionStyle::Default,
                                                        [answered](ui::AlertAction&) { answered(true); }));
    // Enter must not open what the page chose.
    dialog->setPreferredAction(cancel);
    // A question that could not be shown is no question: the next click asks.
    if (!topPresenter(*presenter).present(dialog, ui::Animated::Yes))
        asking_ = false;
}

void WebHost::open(const std::string& url)
{
    auto scheme = shownScheme(partsOf(url).scheme);
    ui::Application::shared().openURL(url, [owner = owner, scheme](bool opened) {
        auto presenter = owner.lock();
        if (opened || !presenter)
            return;
        alert(topPresenter(*presenter), texts::linkNotOpenedTitle, texts::noAppForLinkMessage(scheme));
    });
}

void WebHost::didReceiveAuthenticationChallenge(ui::WebView&, const ui::AuthenticationChallenge& challenge,
                                                ui::ChallengeCompletionHandler completionHandler)
{
    handleRobotTrust(challenge, std::move(completionHandler));
}

void WebHost::didFailProvisionalNavigation(ui::WebView&, const ui::WebError& error)
{
    // A cancelled load is the user or the page moving on, not a failure.
    if (error.code == ui::WebError::cancelledCode)
        return;
    if (onError)
        onError(webLoadErrorText(error));
}

void WebHost::webContentProcessDidTerminate(ui::WebView& webView)
{
    webView.showPlaceholder(texts::pageStopped);
    if (onError)
        onError(texts::pageStopped);
}

std::shared_ptr<ui::WebView> WebHost::createWebView(ui::WebView& opener, const ui::WebViewConfiguration& configuration,
                                                    const ui::NavigationAction& action)
{
    ASSERT_MAIN_QUEUE();
    if (action.url && isExternalHost(partsOf(*action.url).host)) {
        handOff(opener, action);
        return nullptr;
    }
    // As browsers' popup blockers do: a window only for the user's click in
    // the page that is shown, and one at a time, so that a page can neither
    // bury the app under windows nor put one over another tab.
    auto presenter = owner.lock();
    if (!presenter || action.gesture != ui::UserGesture::Yes || !isOnScreen(opener) || !popup_.expired())
        return nullptr;
    // The window's host starts with this host's owner and takes the popup as
    // its owner as soon as the popup exists.
    auto host = std::make_shared<WebHost>(owner, false);
    auto popup = std::make_shared<PopupController>(configuration, host);
    host->owner = popup;
    if (!topPresenter(*presenter).present(popup, ui::Animated::Yes))
        return nullptr;
    popup_ = popup;
    return popup->webView();
}

void WebHost::webViewDidClose(ui::WebView& webView)
{
    ASSERT_MAIN_QUEUE();
    auto presenter = owner.lock();
    if (!presenter)
        return;
    // Only a popup on top may close, and only at its own page's request: a
    // tab's page cannot close the tab, and a popup with another one over it
    // waits for that one to go.
    auto* popup = dynamic_cast<PopupController*>(&topPresenter(*presenter));
    if (popup && popup->webView().get() == &webView)
        popup->close();
}

std::shared_ptr<ui::ViewController> WebHost::dialogPresenter(const ui::WebView& webView) const
{
    auto presenter = owner.lock();
    return presenter && isOnScreen(webView) ? presenter : nullptr;
}

std::shared_ptr<ui::ViewController> WebHost::scriptDialogPresenter(const ui::WebView& webView) const
{
    return dialogsBlocked_ ? nullptr : dialogPresenter(webView);
}

void WebHost::didCommitNavigation(ui::WebView&)
{
    dialogsBlocked_ = false;
    lastDialogAnswer_.reset();
}

std::shared_ptr<ui::AlertController> WebHost::makeDialog(const ui::WebView& webView, const std::string& message)
{
    auto host = partsOf(webView.url().value_or("")).host;
    return std::make_shared<ui::AlertController>(texts::pageSays(host ? std::optional(shownText(*host)) : std::nullopt),
                                                 shownText(message), ui::AlertStyle::Alert);
}

template <typename... Args>
platform::OnceCallback<void(Args...)> WebHost::notingAnswer(platform::OnceCallback<void(Args...)> completion)
{
    return [weak = weak_from_this(), completion = std::move(completion)](Args... args) mutable {
        if (auto self = weak.lock())
            self->lastDialogAnswer_ = platform::MainQueue::shared().now();
        completion(std::forward<Args>(args)...);
    };
}

void WebHost::presentScriptDialog(ui::ViewController& presenter, const std::shared_ptr<ui::AlertController>& dialog,
                                  const std::shared_ptr<ui::AlertAction>& ok, std::function<void()> answerNeutrally)
{
    // As browsers do: a page that asks again as soon as it is answered would
    // hold the user in its dialogs for good, so the user may silence it.
    bool quick = lastDialogAnswer_ && platform::MainQueue::shared().now() - *lastDialogAnswer_ < quickDialogInterval;
    if (quick) {
        // Destructive: never Escape's choice, nor a field's Enter.
        dialog->addAction(std::make_shared<ui::AlertAction>(
            texts::blockPageDialogs, ui::AlertActionStyle::Destructive,
            [weak = weak_from_this(), answerNeutrally = std::move(answerNeutrally)](ui::AlertAction&) {
                if (auto self = weak.lock())
                    self->dialogsBlocked_ = true;
                answerNeutrally();
            }));
        dialog->setPreferredAction(ok);
    }
    topPresenter(presenter).present(dialog, ui::Animated::Yes);
}

void WebHost::runJavaScriptAlert(ui::WebView& webView, const std::string& message, ui::AlertCompletionHandler completionHandler)
{
    ASSERT_MAIN_QUEUE();
    auto presenter = scriptDialogPresenter(webView);
    if (!presenter) {
        completionHandler();
        return;
    }
    auto handler = platform::shared(notingAnswer(std::move(completionHandler)));
    auto dialog = makeDialog(webView, message);
    auto done = [handler] { (*handler)(); };
    auto ok = std::make_shared<ui::AlertAction>(AppTexts::actions::ok, ui::AlertActionStyle::Default, [done](ui::AlertAction&) { done(); });
    dialog->addAction(ok);
    presentScriptDialog(*presenter, dialog, ok, done);
}

void WebHost::runJavaScriptConfirm(ui::WebView& webView, const std::string& message, ui::ConfirmCompletionHandler completionHandler)
{
    ASSERT_MAIN_QUEUE();
    auto presenter = scriptDialogPresenter(webView);
    if (!presenter) {
        completionHandler(false);
        return;
    }
    auto handler = platform::shared(notingAnswer(std::move(completionHandler)));
    auto dialog = makeDialog(webView, message);
    auto refuse = [handler] { (*handler)(false); };
    dialog->addAction(std::make_shared<ui::AlertAction>(AppTexts::actions::cancel, ui::AlertActionStyle::Cancel, [refuse](ui::AlertAction&) {
        refuse();
    }));
    auto ok = std::make_shared<ui::AlertAction>(AppTexts::actions::ok, ui::AlertActionStyle::Default, [handler](ui::AlertAction&) {
        (*handler)(true);
    });
    dialog->addAction(ok);
    presentScriptDialog(*presenter, dialog, ok, refuse);
}

void WebHost::runJavaScriptTextInput(ui::WebView& webView, const std::string& prompt, const std::optional<std::string>& defaultText,
                                     ui::TextInputCompletionHandler completionHandler)
{
    ASSERT_MAIN_QUEUE();
    auto presenter = scriptDialogPresenter(webView);
    if (!presenter) {
        completionHandler(std::nullopt);
        return;
    }
    auto handler = platform::shared(notingAnswer(std::move(completionHandler)));
    auto dialog = makeDialog(webView, prompt);
    dialog->addTextField([&defaultText](ui::TextField& field) {
        if (defaultText)
            field.setText(*defaultText);
    });
    // The field, not the alert: the alert owns this action, so holding the
    // alert here would keep it alive for ever.
    std::shared_ptr<ui::TextField> field = dialog->textFields().front();
    auto withhold = [handler] { (*handler)(std::nullopt); };
    dialog->addAction(std::make_shared<ui::AlertAction>(AppTexts::actions::cancel, ui::AlertActionStyle::Cancel, [withhold](ui::AlertAction&) {
        withhold();
    }));
    auto ok = std::make_shared<ui::AlertAction>(AppTexts::actions::ok, ui::AlertActionStyle::Default, [handler, field](ui::AlertAction&) {
        (*handler)(field->text());
    });
    dialog->addAction(ok);
    presentScriptDialog(*presenter, dialog, ok, withhold);
}

void WebHost::requestMediaCapturePermission(ui::WebView& webView, const std::string&, ui::MediaCaptureType,
                                            ui::PermissionDecisionHandler decisionHandler)
{
    decisionHandler(dialogPresenter(webView) ? ui::PermissionDecision::Prompt : ui::PermissionDecision::Deny);
}
