#pragma once

#include "platform/web/WebEngine.h"
#include "platform/web/WebEngineClient.h"

#include "platform/dispatch/WeakPtrFactory.h"

#include <cassert>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ui {

class WebView;

// The engine of every web view of a test program while no other engine is
// installed: headless, it loads nothing. It lives in platform_web_testing,
// which the app never links; linking it installs this engine before main()
// runs. It records what the app asks of it and keeps a history of the
// addresses its main frame went to, and it lets a test play what a page does
// (follow a link, meet a certificate, fail, open or close a window, call a
// script dialog, ask for the microphone) and read back what the app answered.
//
// Main queue only. Played events reach the view's client exactly as a real
// engine's do; each play returns an Answer that fills in when the answer
// comes (at once, after the user's choice, or posted when a handler was
// dropped) and counts how often it came, so a test can check "exactly once".
class TestWebEngine final : public WebEngine {
public:
    // What the page got back for one request. Copies share the record.
    template <typename T>
    class Answer {
    public:
        bool isAnswered() const { return record_->count > 0; }
        int count() const { return record_->count; }
        const T& value() const
        {
            assert(isAnswered());
            return *record_->value;
        }

    private:
        friend class TestWebEngine;
        struct Record {
            std::optional<T> value;
            int count = 0;
        };
        void set(T value) const
        {
            record_->value = std::move(value);
            ++record_->count;
        }
        std::shared_ptr<Record> record_ = std::make_shared<Record>();
    };

    // An alert's answer has no value.
    using Done = std::monostate;
    struct ChallengeAnswer {
        AuthChallengeDisposition disposition;
        std::optional<Credential> credential;
    };

    TestWebEngine(WebView& view, WebEngineClient& client);
    ~TestWebEngine() override;

    // Makes this the engine of every web view made from now on. Done before
    // main(); a test that installed another engine calls it to put this one
    // back.
    static void install();
    // The engine of a view made headless. Asserts that it is one.
    static TestWebEngine& of(const WebView& view);

    // WebEngine. load() records the request and plays a main-frame navigation
    // to its URL (asking the delegate); an allowed one is committed to the
    // history and reported. goBack() steps back in that history without
    // asking; reload() is only counted.
    void load(const UrlRequest& request) override;
    void reload() override;
    void goBack() override;
    bool canGoBack() const override { return !backList_.empty(); }
    std::optional<std::string> url() const override { return current_; }
    void setCustomUserAgent(const std::optional<std::string>& userAgent) override { userAgent_ = userAgent; }
    void setAllowsBackForwardNavigationGestures(bool allows) override { gestures_ = allows; }
    void setBackground(std::optional<Color> color, bool opaque) override
    {
        background_ = color;
        opaque_ = opaque;
    }
    void setInspectable(bool inspectable) override { inspectable_ = inspectable; }
    void setPlaceholder(const std::optional<std::string>& text) override { placeholder_ = text; }

    // What the app asked for, in order.
    const std::vector<UrlRequest>& loads() const { return loads_; }
    int reloadCount() const { return reloadCount_; }
    int goBackCount() const { return goBackCount_; }
    // The settings as the view last pushed them.
    const std::optional<std::string>& customUserAgent() const { return userAgent_; }
    bool allowsBackForwardNavigationGestures() const { return gestures_; }
    const std::optional<Color>& background() const { return background_; }
    bool isOpaque() const { return opaque_; }
    bool isInspectable() const { return inspectable_; }
    // The text shown in place of the page; none once a page has committed.
    const std::optional<std::string>& placeholder() const { return placeholder_; }

    // Playing what the page does.

    // A navigation of the main frame or a subframe: a link, a script, a
    // redirect; sourceURL: the document that made it, as the engine tells.
    // An allowed main-frame navigation with a URL is committed to the
    // history (url() becomes it, the old page is a step back) and reported
    // as committed.
    Answer<NavigationActionPolicy> playNavigation(std::optional<std::string> url,
                                                  NavigationTarget target = NavigationTarget::MainFrame,
                                                  UserGesture gesture = UserGesture::No,
                                                  std::optional<std::string> sourceURL = std::nullopt);
    // A TLS server (or an HTTP server asking for a password): the challenge
    // as the engine would report it.
    Answer<ChallengeAnswer> playAuthenticationChallenge(AuthenticationChallenge challenge);
    // The current main-frame load fails before any response.
    void playProvisionalFailure(WebError error);
    // The page opens a window for this URL (none: an empty window). The
    // client is asked for a view with this view's configuration related to
    // it; a view it returns is kept here (the engine loading the window's
    // first request holds it) and, when the URL is given, its engine plays
    // the window's first navigation. sourceURL: the document that asked
    // (its Referer), where the engine tells. Returns the new view or null.
    std::shared_ptr<WebView> playWindowOpen(std::optional<std::string> url, UserGesture gesture = UserGesture::No,
                                            std::optional<std::string> sourceURL = std::nullopt);
    // The page calls window.close().
    void playWindowClose();
    // The page's web content process ends (a crash, the system out of memory).
    void playWebContentProcessTermination();
    Answer<Done> playAlert(std::string message);
    Answer<bool> playConfirm(std::string message);
    Answer<std::optional<std::string>> playPrompt(std::string prompt, std::optional<std::string> defaultText);
    Answer<PermissionDecision> playCaptureRequest(std::string origin, MediaCaptureType type);

    // Views returned for the windows this page opened, in order.
    const std::vector<std::shared_ptr<WebView>>& openedWindows() const { return openedWindows_; }

private:
    void commit(std::string url);

    WebView& view_;
    WebEngineClient& client_;
    std::vector<UrlRequest> loads_;
    int reloadCount_ = 0;
    int goBackCount_ = 0;
    std::optional<std::string> userAgent_;
    bool gestures_ = false;
    std::optional<Color> background_;
    bool opaque_ = true;
    bool inspectable_ = false;
    std::optional<std::string> placeholder_;
    std::vector<std::string> backList_;
    std::optional<std::string> current_;
    std::vector<std::shared_ptr<WebView>> openedWindows_;
    // Answers that commit to the history come back only while this lives.
    platform::WeakPtrFactory<TestWebEngine> weakFactory_ { this };
};

}
