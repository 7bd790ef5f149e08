/*
 * Loads a page from an HTTPS server on loopback whose certificate is self-signed, and checks what
 * becomes of the load when that certificate is accepted, refused or judged later. The fixture
 * starts the server and makes views whose delegate records each challenge and failure; a test then
 * runs the main loop until one of these records, or the page's title, changes. The server's
 * request count shows whether anything was asked of it before the certificate was accepted. The
 * last two tests stop the server and install the engine again on the same folders, so that the
 * page can only come from the disk cache. For that the cache record must be on disk before the
 * server stops.
 */
#include "WebKitTestSupport.h"

#include "support/RunLoop.h"
#include "support/SimulatorProcess.h"

#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "web/WebHost.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace webtest;

// A delegate that judges server certificates as the test says: accept what
// it is shown, refuse it, or keep the answer for later.
class TrustDelegate final : public ui::NavigationDelegate {
public:
    enum class Answer { Accept, Refuse, Keep };
    Answer answer = Answer::Accept;
    std::vector<ui::AuthenticationChallenge> challenges;
    std::vector<ui::WebError> failures;
    // Empty until a challenge arrives under Keep, which is what the tests poll for. The load stays
    // undecided until the test calls it.
    ui::ChallengeCompletionHandler kept;
    // Called before each answer, to look at the view then.
    std::function<void()> onChallenge;

    void didReceiveAuthenticationChallenge(ui::WebView&, const ui::AuthenticationChallenge& challenge,
                                           ui::ChallengeCompletionHandler handler) override
    {
        // Recorded before anything else, so the challenge can be read while onChallenge runs and
        // after the answer has moved the load on.
        challenges.push_back(challenge);
        if (onChallenge)
            onChallenge();
        switch (answer) {
        case Answer::Accept:
            // The credential carries the same trust that was asked about. One made for another
            // certificate counts as a refusal, as a test below shows.
            handler(ui::AuthChallengeDisposition::UseCredential, ui::Credential::forTrust(*challenge.serverTrust));
            break;
        case Answer::Refuse:
            // Default handling of a certificate that the system does not trust ends the load with
            // an error.
            handler(ui::AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
            break;
        case Answer::Keep:
            kept = std::move(handler);
            break;
        }
    }
    void didFailProvisionalNavigation(ui::WebView&, const ui::WebError& error) override { failures.push_back(error); }
};

// Reads the server's certificate from its PEM file and returns the DER bytes, the form in which a
// challenge's chain holds it, so the two can be compared directly.
ui::CertificateData robotCertificate()
{
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file((test::toolsCertDir() + "/robot-cert.pem").c_str(), &error);
    EXPECT_NE(certificate, nullptr);
    // The empty result matches no real certificate, so a comparison with it fails as well.
    if (!certificate) {
        g_error_free(error);
        return {};
    }
    GByteArray* der = nullptr;
    // The property hands out a reference of the caller's own: the bytes are copied into the
    // vector, then the array is released.
    g_object_get(certificate, "certificate", &der, nullptr);
    ui::CertificateData data(der->data, der->data + der->len);
    g_byte_array_unref(der);
    g_object_unref(certificate);
    return data;
}

class WebKitTrustTest : public WebKitTest {
protected:
    void SetUp() override
    {
        // The base installs the engine that makeView() needs, so it goes first.
        WebKitTest::SetUp();
        // The robot's self-signed certificate, served from loopback.
        server_.page("/", "<!doctype html><title>Robot zn000001</title><p id=body>Bảng điều khiển robot</p>",
                     "max-age=3600");
        // Routes have to be in place by now. The page was given a max-age, in place of the default
        // no-store, so that WebKit may keep it on disk for the cache tests.
        server_.start();
        delegate_ = std::make_shared<TrustDelegate>();
    }

    void TearDown() override
    {
        // The window shows the view's widget, so it goes first; both go before the base removes
        // the engine and its folders.
        window_.reset();
        view_.reset();
        WebKitTest::TearDown();
    }

    // WebKit writes its disk cache after the load, on its own time (here
    // some 18 s later, more on a busy machine).
    bool waitForCacheRecord()
    {
        // Each poll walks the cache folder anew. A folder that does not exist yet, or a walk that
        // cannot advance, sets the error and counts as "not yet" instead of throwing.
        return test::runUntil([&] {
            std::error_code error;
            for (auto it = std::filesystem::recursive_directory_iterator(folders_.cache, error);
                 !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
                // WebKitCache/Version N/Records/<partition>/Resource/<key>
                if (it->is_regular_file() && it->path().parent_path().filename() == "Resource")
                    return true;
            }
            return false;
        }, 90s);
    }

    // Makes a fresh view with the current delegate_ in a window of its own. A test that changes
    // the delegate or reinstalls the engine must do so before this call. The old window goes
    // first, while the view it shows still exists.
    void makeView()
    {
        window_.reset();
        view_ = std::make_shared<ui::WebView>();
        view_->setNavigationDelegate(delegate_);
        page_ = pageOf(*view_);
        window_ = std::make_unique<TestWindow>(gtkui::WebKitEngine::of(*view_)->widget());
    }

    PageServer server_ { test::toolsCertDir() + "/robot-cert.pem", test::toolsCertDir() + "/robot-key.pem" };
    std::shared_ptr<TrustDelegate> delegate_;
    std::shared_ptr<ui::WebView> view_;
    // Not owned: it belongs to view_ and is renewed with it by makeView().
    WebKitWebView* page_ = nullptr;
    std::unique_ptr<TestWindow> window_;
};

TEST_F(WebKitTrustTest, SelfSignedPageOnLoopbackFailsWithAVietnameseText)
{
    auto owner = std::make_shared<ui::ViewController>();
    auto host = std::make_shared<WebHost>(owner, true);
    std::vector<std::string> errors;
    host->onError = [&](const std::string& text) { errors.push_back(text); };
    auto view = host->makeWebView();
    TestWindow window(gtkui::WebKitEngine::of(*view)->widget());
    view->load({ server_.url("/") });
    ASSERT_TRUE(test::runUntil([&] { return !errors.empty(); }, 15s));
    // Gives a second report the chance to arrive, so that the comparison shows there was exactly
    // one.
    test::drainMainLoop();
    EXPECT_EQ(errors, std::vector<std::string> { "Chứng chỉ bảo mật của trang không đáng tin cậy." });
    EXPECT_EQ(server_.requests(), 0);
    EXPECT_EQ(webkit_web_view_get_title(pageOf(*view)), nullptr);
}

TEST_F(WebKitTrustTest, ChallengeCarriesTheHostPortAndTheServersChain)
{
    // Refusing ends the load with a failure, which is the sign that the challenge has been dealt
    // with.
    delegate_->answer = TrustDelegate::Answer::Refuse;
    makeView();
    view_->load({ server_.url("/") });
    ASSERT_TRUE(test::runUntil([&] { return !delegate_->failures.empty(); }, 15s));
    ASSERT_EQ(delegate_->challenges.size(), 1u);
    const auto& challenge = delegate_->challenges.front();
    EXPECT_EQ(challenge.authenticationMethod, ui::authenticationMethodServerTrust);
    EXPECT_EQ(challenge.host, "127.0.0.1");
    EXPECT_EQ("https://127.0.0.1:" + std::to_string(challenge.port) + "/", server_.url("/"));
    ASSERT_TRUE(challenge.serverTrust);
    ASSERT_FALSE(challenge.serverTrust->certificateChain.empty());
    // The server's own certificate comes first in the chain.
    EXPECT_EQ(challenge.serverTrust->certificateChain.front(), robotCertificate());
    EXPECT_EQ(delegate_->failures.front().code, ui::WebError::serverCertificateUntrustedCode);
}

TEST_F(WebKitTrustTest, AcceptedCertificateLoadsThePage)
{
    makeView();
    view_->load({ server_.url("/") });
    ASSERT_TRUE(waitForTitle(page_, "Robot zn000001"));
    EXPECT_EQ(delegate_->challenges.size(), 1u);
    EXPECT_TRUE(delegate_->failures.empty());
    EXPECT_EQ(view_->url(), server_.url("/"));
}

TEST_F(WebKitTrustTest, AnswerGivenLaterLoadsThePage)
{
    delegate_->answer = TrustDelegate::Answer::Keep;
    makeView();
    view_->load({ server_.url("/") });
    ASSERT_TRUE(test::runUntil([&] { return bool(delegate_->kept); }, 15s));
    // Runs what is pending, so that a request sent without waiting for the answer would show in
    // the count.
    test::drainMainLoop();
    EXPECT_EQ(server_.requests(), 0);
    delegate_->kept(ui::AuthChallengeDisposition::UseCredential, ui::Credential::forTrust(*delegate_->challenges.front().serverTrust));
    EXPECT_TRUE(waitForTitle(page_, "Robot zn000001"));
}

TEST_F(WebKitTrustTest, CredentialForAnotherCertificateIsARefusal)
{
    delegate_->answer = TrustDelegate::Answer::Keep;
    makeView();
    view_->load({ server_.url("/") });
    ASSERT_TRUE(test::runUntil([&] { return bool(delegate_->kept); }, 15s));
    // Three bytes that cannot equal the server's certificate, so this trust is not the one the
    // challenge was about.
    ui::ServerTrust other { { ui::CertificateData { 1, 2, 3 } } };
    delegate_->kept(ui::AuthChallengeDisposition::UseCredential, ui::Credential::forTrust(other));
    ASSERT_TRUE(test::runUntil([&] { return !delegate_->failures.empty(); }, 15s));
    EXPECT_EQ(delegate_->failures.front().code, ui::WebError::serverCertificateUntrustedCode);
    EXPECT_EQ(delegate_->failures.front().domain, ui::WebError::urlErrorDomain);
    EXPECT_EQ(server_.requests(), 0);
}

// WebKit keeps the accepted page in its disk cache and, at the next launch,
// serves it from there with no certificate check at all. The engine judges
// it again when it commits.
TEST_F(WebKitTrustTest, PageFromTheCacheIsNeverShownPastARefusal)
{
    makeView();
    view_->load({ server_.url("/") });
    ASSERT_TRUE(waitForTitle(page_, "Robot zn000001"));
    ASSERT_EQ(server_.requests(), 1);
    ASSERT_TRUE(waitForCacheRecord());
    // From now on the page can only come from the cache.
    server_.stop();

    // The next launch: a new network session on the same folders, and a
    // delegate that no longer accepts the certificate.
    reinstall();
    // A new delegate starts with empty records, so the single challenge counted below belongs to
    // the second load.
    delegate_ = std::make_shared<TrustDelegate>();
    delegate_->answer = TrustDelegate::Answer::Refuse;
    makeView();
    std::vector<double> opacityWhenAsked;
    // Reads page_ when the challenge comes, and so sees the opacity of the new view at that
    // moment.
    delegate_->onChallenge = [&] { opacityWhenAsked.push_back(gtk_widget_get_opacity(GTK_WIDGET(page_))); };
    view_->load({ server_.url("/") });
    ASSERT_TRUE(test::runUntil([&] { return !delegate_->failures.empty(); }, 15s));
    // The script and the opacity below are about the page that ends up in the view, so its load
    // has to be over first.
    ASSERT_TRUE(waitForLoaded(page_));

    // Asked at commit, about the certificate the cached page came with,
    // while the page was hidden.
    ASSERT_EQ(delegate_->challenges.size(), 1u);
    EXPECT_EQ(delegate_->challenges.front().serverTrust->certificateChain.front(), robotCertificate());
    EXPECT_EQ(opacityWhenAsked, std::vector<double> { 0.0 });
    // Still the one request of the first load.
    EXPECT_EQ(server_.requests(), 1);
    EXPECT_EQ(delegate_->failures.front().code, ui::WebError::serverCertificateUntrustedCode);
    // What shows now is an empty page in its place.
    EXPECT_EQ(evaluate(page_, "document.getElementById('body') === null && document.title === ''"), "true");
    // The view was hidden only while the answer was open; left at 0, it would show nothing of
    // later pages either.
    EXPECT_EQ(gtk_widget_get_opacity(GTK_WIDGET(page_)), 1.0);
}

TEST_F(WebKitTrustTest, PageFromTheCacheIsShownOnceAcceptedAgain)
{
    makeView();
    view_->load({ server_.url("/") });
    ASSERT_TRUE(waitForTitle(page_, "Robot zn000001"));
    ASSERT_TRUE(waitForCacheRecord());
    server_.stop();

    reinstall();
    // Its answer is Accept by default, so this is the case above with the opposite verdict.
    delegate_ = std::make_shared<TrustDelegate>();
    makeView();
    view_->load({ server_.url("/") });
    ASSERT_TRUE(waitForTitle(page_, "Robot zn000001"));
    ASSERT_TRUE(waitForLoaded(page_));
    // A certificate accepted in the first session is asked about again in the next one.
    EXPECT_EQ(delegate_->challenges.size(), 1u);
    EXPECT_TRUE(delegate_->failures.empty());
    EXPECT_EQ(gtk_widget_get_opacity(GTK_WIDGET(page_)), 1.0);
}

}
