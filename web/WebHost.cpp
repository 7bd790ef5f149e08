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

bool isSchemeCharacter(char c, bool first)
{
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The two parts of a URL the policy looks at. The engine hands over URLs it
// has already parsed, so this only splits them; a text without a valid
// scheme has the empty scheme.
struct SchemeAndHost {
    std::string scheme;
    // In lower case; none when the URL has no authority ("about:blank",
    // "data:…", "blob:https://…") or an empty one ("file:///…").
    std::optional<std::string> host;
};

SchemeAndHost splitURL(std::string_view url)
{
    SchemeAndHost parts;
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return parts;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(url[i], i == 0))
            return parts;
    }
    parts.scheme = lowerCased(url.substr(0, colon));
    auto rest = url.substr(colon + 1);
    if (!rest.starts_with("//"))
        return parts;
    // Web engines read a backslash as a slash in web URLs; so does this.
    auto authority = rest.substr(2);
    authority = authority.substr(0, authority.find_first_of("/\\?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    std::string_view host;
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        host = authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    // "apps.test." is the same host as "apps.test" to the resolver.
    while (host.ends_with('.'))
        host.remove_suffix(1);
    if (!host.empty())
        parts.host = lowerCased(host);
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
// browsers do, only the user's own click in the page starts anything: a
// timer, a hidden frame or a redirect reaches nobody. A web link to one of
// the external hosts goes to the desktop's browser; any other program is
// asked for first. A local path is never opened.
enum class HandOff { Refuse, Open, Ask };

HandOff handOffOf(const ui::NavigationAction& action, const SchemeAndHost& parts)
{
    if (action.gesture != ui::UserGesture::Yes || action.target == ui::NavigationTarget::Subframe)
        return HandOff::Refuse;
    // No program takes a URL without a scheme.
    if (!action.url || parts.scheme.empty() || ui::Application::namesLocalPath(*action.url))
        return HandOff::Refuse;
    if (isWebScheme(parts.scheme) && isExternalHost(parts.host))
        return HandOff::Open;
    return HandOff::Ask;
}

// A scheme is letters, digits and "+-.", but of any length.
std::string shownScheme(const std::string& scheme)
{
    constexpr std::size_t shownSchemeLength = 32;
    return scheme.substr(0, shownSchemeLength);
}

// A script dialog's completion, shared by the dialog's buttons (the alert
// keeps its actions' handlers as copyable functions). The button the user
// chooses runs it; if the dialog goes without a choice, the web view answers
// for it.
template <typename Handler>
auto sharedHandler(Handler handler)
{
    return std::make_shared<Handler>(std::move(handler));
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

void WebHost::decidePolicyForNavigationAction(ui::WebView&, const ui::NavigationAction& action, ui::NavigationDecisionHandler decisionHandler)
{
    if (!action.url) {
        decisionHandler(ui::NavigationActionPolicy::Allow);
        return;
    }
    auto parts = splitURL(*action.url);
    // The page goes on: nothing waits for the desktop or the user, and the
    // decision follows the request.
    if (!isAllowedScheme(parts.scheme) || isExternalHost(parts.host)) {
        handOff(action);
        decisionHandler(ui::NavigationActionPolicy::Cancel);
        return;
    }
    decisionHandler(ui::NavigationActionPolicy::Allow);
}

void WebHost::handOff(const ui::NavigationAction& action)
{
    auto parts = splitURL(*action.url);
    switch (handOffOf(action, parts)) {
    case HandOff::Refuse:
        return;
    case HandOff::Open:
        return open(*action.url);
    case HandOff::Ask:
        return askToOpen(*action.url, parts.scheme);
    }
}

void WebHost::askToOpen(const std::string& url, const std::string& scheme)
{
    auto presenter = owner.lock();
    // One question at a time: a page that keeps asking is not heard until
    // the user has answered.
    if (!presenter || asking_)
        return;
    asking_ = true;
    auto dialog = std::make_shared<ui::AlertController>(
        texts::openOtherAppTitle, texts::openOtherAppMessage(shownScheme(scheme)),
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
    auto scheme = shownScheme(splitURL(url).scheme);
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

std::shared_ptr<ui::WebView> WebHost::createWebView(ui::WebView&, const ui::WebViewConfiguration& configuration,
                                                    const ui::NavigationAction& action)
{
    ASSERT_MAIN_QUEUE();
    if (action.url && isExternalHost(splitURL(*action.url).host)) {
        handOff(action);
        return nullptr;
    }
    // The window's host starts with this host's owner (which may be gone)
    // and takes the popup as its owner as soon as the popup exists.
    auto host = std::make_shared<WebHost>(owner, false);
    auto popup = std::make_shared<PopupController>(configuration, host);
    host->owner = popup;
    if (auto presenter = owner.lock())
        topPresenter(*presenter).present(popup, ui::Animated::Yes);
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

void WebHost::runJavaScriptAlert(ui::WebView&, const std::string& message, ui::AlertCompletionHandler completionHandler)
{
    ASSERT_MAIN_QUEUE();
    auto presenter = owner.lock();
    if (!presenter) {
        completionHandler();
        return;
    }
    auto handler = sharedHandler(std::move(completionHandler));
    auto dialog = std::make_shared<ui::AlertController>(std::nullopt, shownText(message), ui::AlertStyle::Alert);
    dialog->addAction(std::make_shared<ui::AlertAction>(texts::ok, ui::AlertActionStyle::Default, [handler](ui::AlertAction&) {
        (*handler)();
    }));
    topPresenter(*presenter).present(dialog, ui::Animated::Yes);
}

void WebHost::runJavaScriptConfirm(ui::WebView&, const std::string& message, ui::ConfirmCompletionHandler completionHandler)
{
    ASSERT_MAIN_QUEUE();
    auto presenter = owner.lock();
    if (!presenter) {
        completionHandler(false);
        return;
    }
    auto handler = sharedHandler(std::move(completionHandler));
    auto dialog = std::make_shared<ui::AlertController>(std::nullopt, shownText(message), ui::AlertStyle::Alert);
    dialog->addAction(std::make_shared<ui::AlertAction>(AppTexts::actions::cancel, ui::AlertActionStyle::Cancel, [handler](ui::AlertAction&) {
        (*handler)(false);
    }));
    dialog->addAction(std::make_shared<ui::AlertAction>(texts::ok, ui::AlertActionStyle::Default, [handler](ui::AlertAction&) {
        (*handler)(true);
    }));
    topPresenter(*presenter).present(dialog, ui::Animated::Yes);
}

void WebHost::runJavaScriptTextInput(ui::WebView&, const std::string& prompt, const std::optional<std::string>& defaultText,
                                     ui::TextInputCompletionHandler completionHandler)
{
    ASSERT_MAIN_QUEUE();
    auto presenter = owner.lock();
    if (!presenter) {
        completionHandler(std::nullopt);
        return;
    }
    auto handler = sharedHandler(std::move(completionHandler));
    auto dialog = std::make_shared<ui::AlertController>(std::nullopt, shownText(prompt), ui::AlertStyle::Alert);
    dialog->addTextField([&defaultText](ui::TextField& field) {
        if (defaultText)
            field.setText(*defaultText);
    });
    // The field, not the alert: the alert owns this action, so holding the
    // alert here would keep it alive for ever.
    std::shared_ptr<ui::TextField> field = dialog->textFields().front();
    dialog->addAction(std::make_shared<ui::AlertAction>(AppTexts::actions::cancel, ui::AlertActionStyle::Cancel, [handler](ui::AlertAction&) {
        (*handler)(std::nullopt);
    }));
    dialog->addAction(std::make_shared<ui::AlertAction>(texts::ok, ui::AlertActionStyle::Default, [handler, field](ui::AlertAction&) {
        (*handler)(field->text());
    }));
    topPresenter(*presenter).present(dialog, ui::Animated::Yes);
}

void WebHost::requestMediaCapturePermission(ui::WebView&, const std::string&, ui::MediaCaptureType,
                                            ui::PermissionDecisionHandler decisionHandler)
{
    decisionHandler(ui::PermissionDecision::Prompt);
}
