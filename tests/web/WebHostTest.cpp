/*
 * Drives WebHost through a test web engine and checks what it decides and reports. The fixture
 * builds one screen, host and web view; each test then asks the host directly or plays an event
 * through the engine. Links that leave the app are followed in the driver's list of opened URLs,
 * certificate challenges in the recorded answers, and load failures through onError. Both the view
 * and the engine behind it are inspected, so a setting that stops halfway shows up.
 */
#include "web/WebHost.h"

#include "Common/ZEL_Nivra.h"

#include "support/CertificateFile.h"
#include "support/RunLoop.h"
#include "support/SimulatorProcess.h"
#include "support/VirtualTime.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/web/TestWebEngine.h"

#include <gtest/gtest.h>

#include <cctype>

using ui::NavigationActionPolicy;
using ui::NavigationTarget;
using ui::TestWebEngine;

namespace {

// Works on its own copy of the text. The cast to unsigned char is needed because std::toupper is
// undefined for negative values, which a plain char may hold.
std::string upperCased(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Copies the entry into a std::string so that the URL table can join it with +. The index is not
// checked here; the table uses 0 to 4.
std::string external(std::size_t index)
{
    return std::string(WebHost::externalHosts[index]);
}

// Loads a certificate by file name from the tools' directory, in the form that a trust challenge
// carries. The trust test checks the result for emptiness before it relies on it.
ui::CertificateData certificateDer(const char* name)
{
    return test::certificateDer(test::toolsCertDir() + "/" + name);
}

// Members are built in the order they are declared, and each needs an earlier one: the driver and
// the host take the screen, the host makes the web view, and the engine is a reference reached
// through that view. Reordering them would use objects that do not exist yet. The engine reference
// is usable only while webView lives.
class WebHostTest : public test::VirtualTimeTest {
protected:
    std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
    ui::TestDriver driver { screen };
    std::shared_ptr<WebHost> host = std::make_shared<WebHost>(screen, false);
    std::shared_ptr<ui::WebView> webView = host->makeWebView();
    TestWebEngine& engine = TestWebEngine::of(*webView);
};

}

// Runs every kind of address through the same decision call and checks three things for each row:
// one answer, the expected policy, and whether the system was asked to open the address. To cover
// a new address, add a row to the table.
TEST_F(WebHostTest, NavigationOutcomes)
{
    // A missing url stands for a request without any address, which differs from the empty string:
    // the first is allowed, the second is cancelled and handed over.
    struct Case {
        std::optional<std::string> url;
        NavigationTarget target;
        NavigationActionPolicy policy;
        bool handedOff;
    };
    using enum NavigationActionPolicy;
    const auto main = NavigationTarget::MainFrame;
    const Case cases[] = {
        { std::nullopt, main, Allow, false },
        { "https://example.com/page?q=1", main, Allow, false },
        { "http://192.168.1.21/", main, Allow, false },
        { "HTTPS://EXAMPLE.COM/", main, Allow, false },
        // Each external host, whole and in any letter case.
        { "https://" + external(0) + "/abc", main, Cancel, true },
        { "https://" + external(1) + "/", main, Cancel, true },
        { "https://" + external(2) + "/u/1", main, Cancel, true },
        { "https://" + external(3) + "/x", main, Cancel, true },
        { "https://" + external(4) + "/app/id1", main, Cancel, true },
        { "HTTPS://" + upperCased(external(1)) + "/Path", main, Cancel, true },
        { "http://user@" + external(3) + ":8443/p", main, Cancel, true },
        { "https://" + external(4) + "\\x", main, Cancel, true },
        // A subframe is judged like the main frame.
        { "https://" + external(0) + "/frame", NavigationTarget::Subframe, Cancel, true },
        // Only whole hosts match.
        { "https://sub." + external(1) + "/", main, Allow, false },
        { "https://" + external(1) + ".example.com/", main, Allow, false },
        { "https://example.com/" + external(1), main, Allow, false },
        // Schemes the app does not show go to the system.
        { "tel:+84901234567", main, Cancel, true },
        { "mailto:hotro@example.com", main, Cancel, true },
        { "TEL:123", main, Cancel, true },
        { "myapp://open?id=1", main, Cancel, true },
        { "intent://scan/#Intent;end", NavigationTarget::Subframe, Cancel, true },
        { "", main, Cancel, true },
        { "//example.com/x", main, Cancel, true },
        // Allowed schemes without a host load with no host test.
        { "about:blank", main, Allow, false },
        { "About:srcdoc", NavigationTarget::Subframe, Allow, false },
        { "data:text/html,<p>" + external(1) + "</p>", main, Allow, false },
        { "blob:https://" + external(1) + "/5f1c", main, Allow, false },
        { "file:///tmp/page.html", main, Allow, false },
    };
    for (auto& c : cases) {
        const std::string name = c.url.value_or("(no URL)");
        // The driver's list grows over the whole table, as all rows share one fixture, so each row
        // is compared with the size it started from.
        auto openedBefore = driver.openedURLs().size();
        // Stays empty when no decision arrives, so the comparison below then fails instead of
        // matching a size by chance.
        std::optional<std::size_t> openedAtDecision;
        // Seen from the engine's side, so the order of hand-off and decision
        // shows.
        int decisions = 0;
        // Starts as Allow, so on the rows that expect Allow only the count of decisions reveals a
        // host that never answered.
        NavigationActionPolicy decided = Allow;
        host->decidePolicyForNavigationAction(*webView, { c.url, c.target }, [&](NavigationActionPolicy policy) {
            ++decisions;
            decided = policy;
            openedAtDecision = driver.openedURLs().size();
        });
        // Zero answers would leave the navigation undecided and two would answer it twice, so the
        // count must be exactly one.
        EXPECT_EQ(decisions, 1) << name;
        EXPECT_EQ(decided, c.policy) << name;
        if (c.handedOff) {
            // Asserts rather than expects, because back() on an empty list in the next check would
            // be undefined.
            ASSERT_EQ(driver.openedURLs().size(), openedBefore + 1) << name;
            EXPECT_EQ(driver.openedURLs().back(), *c.url) << "handed over exactly as written";
            // The size was noted inside the callback. If the host decided first and opened the
            // address afterwards, it would still equal openedBefore here.
            EXPECT_EQ(openedAtDecision, openedBefore + 1) << name << ": the system is asked before the decision";
        } else {
            EXPECT_EQ(driver.openedURLs().size(), openedBefore) << name;
        }
    }
}

// Plays the navigation from the engine's side instead of calling the host, which proves that the
// web view really passes it to its delegate. A cancelled link is followed by an ordinary load to
// show that the view still works.
TEST_F(WebHostTest, ThePageItselfGetsThePolicyThroughTheWebView)
{
    auto link = engine.playNavigation("mailto:hotro@example.com");
    EXPECT_EQ(link.count(), 1);
    EXPECT_EQ(link.value(), NavigationActionPolicy::Cancel);
    EXPECT_EQ(driver.openedURLs(), std::vector<std::string> { "mailto:hotro@example.com" });
    EXPECT_FALSE(webView->url()) << "the page stays where it was";

    webView->load({ "https://example.com/" });
    // The address is read only after the main loop has been drained, so that work queued there by
    // the load has run.
    test::drainMainLoop();
    EXPECT_EQ(webView->url(), "https://example.com/");
}

// The fixture's view was made without an argument, so its configuration is the one the host builds
// itself.
TEST_F(WebHostTest, WithoutAConfigurationTheAppsOwnIsBuilt)
{
    auto& configuration = webView->configuration();
    EXPECT_EQ(configuration.processPool, ZEL_Nivra::processPool());
    EXPECT_EQ(configuration.websiteDataStore, ui::WebsiteDataStore::Default);
    EXPECT_TRUE(configuration.allowsInlineMediaPlayback);
    EXPECT_EQ(configuration.mediaTypesRequiringUserActionForPlayback, ui::AudiovisualMediaTypes::None);
    EXPECT_TRUE(configuration.preferences.javaScriptCanOpenWindowsAutomatically);

    // This host is built with the other value of the flag and is kept in no variable; only its
    // view stays for the comparison.
    auto other = std::make_shared<WebHost>(screen, true)->makeWebView();
    EXPECT_EQ(other->configuration().processPool, configuration.processPool) << "all the app's views share one pool";
}

// Compares a view with the host's own configuration and one with a given configuration: delegates
// and looks must be the same for both, while the given configuration keeps its own values.
TEST_F(WebHostTest, EveryViewGetsTheHostAsDelegatesAndTheAppsLooks)
{
    ui::WebViewConfiguration given;
    // A pool of its own makes the later check meaningful: if the host replaced it with the shared
    // pool, the two pointers would differ.
    auto pool = std::make_shared<ui::WebProcessPool>();
    given.processPool = pool;
    given.websiteDataStore = ui::WebsiteDataStore::NonPersistent;
    auto configured = host->makeWebView(given);

    for (auto* view : { webView.get(), configured.get() }) {
        EXPECT_EQ(view->navigationDelegate(), host);
        EXPECT_EQ(view->uiDelegate(), host);
        EXPECT_TRUE(view->allowsBackForwardNavigationGestures());
        EXPECT_EQ(view->backgroundColor(), ZEL_Nivra::bg);
        EXPECT_FALSE(view->isOpaque());
        EXPECT_EQ(view->customUserAgent(), std::string(WebHost::userAgent));
        EXPECT_TRUE(view->isInspectable());
        // The same settings are read again from the engine, since a value stored in the view alone
        // would not affect a page.
        auto& viewEngine = TestWebEngine::of(*view);
        EXPECT_EQ(viewEngine.customUserAgent(), std::string(WebHost::userAgent));
        EXPECT_EQ(viewEngine.background(), ZEL_Nivra::bg);
        EXPECT_FALSE(viewEngine.isOpaque());
        EXPECT_TRUE(viewEngine.allowsBackForwardNavigationGestures());
        EXPECT_TRUE(viewEngine.isInspectable());
        EXPECT_TRUE(viewEngine.loads().empty()) << "the host loads nothing itself";
    }
    // Pins the length of the user agent text, so that a character lost or added by accident fails
    // here even though the comparisons above use the same constant on both sides.
    EXPECT_EQ(WebHost::userAgent.size(), 135u);

    // A given configuration is used as it is.
    EXPECT_EQ(configured->configuration().processPool, pool);
    EXPECT_EQ(configured->configuration().websiteDataStore, ui::WebsiteDataStore::NonPersistent);
    // These three fields were never set on the given configuration, so they must still hold its
    // defaults. Each is the opposite of what the host's own configuration has in the test before.
    EXPECT_FALSE(configured->configuration().allowsInlineMediaPlayback);
    EXPECT_EQ(configured->configuration().mediaTypesRequiringUserActionForPlayback, ui::AudiovisualMediaTypes::All);
    EXPECT_FALSE(configured->configuration().preferences.javaScriptCanOpenWindowsAutomatically);
}

// Checks both directions of ownership, because a strong reference in either would keep an object
// alive after its last user is gone.
TEST_F(WebHostTest, TheHostIsHeldWeaklyAndHoldsItsOwnerWeakly)
{
    std::weak_ptr<ui::ViewController> weakScreen = screen;
    // The controller is a temporary whose only strong reference is the argument. It is gone when
    // the statement ends, so the owner has expired unless the host had kept a strong reference.
    auto owned = std::make_shared<WebHost>(std::make_shared<ui::ViewController>(), false);
    EXPECT_TRUE(owned->owner.expired()) << "the host keeps no owner alive";

    std::weak_ptr<WebHost> weakHost = host;
    // Drops the fixture's reference while the web view is still alive. Were the view a strong
    // holder, weakHost would not expire.
    host.reset();
    EXPECT_TRUE(weakHost.expired()) << "its web view keeps no host alive";
    EXPECT_EQ(webView->navigationDelegate(), nullptr);
}

// Each of the two refused challenges differs from the accepted one in a single point, the
// certificate or the host, so a failure tells which condition was lost.
TEST_F(WebHostTest, TrustChallengesGoToTheRobotRule)
{
    auto robotLeaf = certificateDer("robot-cert.pem");
    // Without this check an unreadable file would give an empty certificate, and the comparisons
    // would say nothing about the real one.
    ASSERT_FALSE(robotLeaf.empty());
    auto trusted = engine.playAuthenticationChallenge(
        { std::string(ui::authenticationMethodServerTrust), "192.168.1.21", 443, ui::ServerTrust { { robotLeaf } } });
    // The right address with another certificate is left to the platform's normal handling.
    auto otherLeaf = engine.playAuthenticationChallenge(
        { std::string(ui::authenticationMethodServerTrust), "192.168.1.21", 443, ui::ServerTrust { { certificateDer("service-cert.pem") } } });
    // The right certificate under a host name, instead of the local address, is not accepted by
    // the rule either.
    auto publicName = engine.playAuthenticationChallenge(
        { std::string(ui::authenticationMethodServerTrust), "robot.example.com", 443, ui::ServerTrust { { robotLeaf } } });

    // The count is asserted first because value() is read next and needs an answer to exist.
    ASSERT_EQ(trusted.count(), 1);
    EXPECT_EQ(trusted.value().disposition, ui::AuthChallengeDisposition::UseCredential);
    EXPECT_EQ(trusted.value().credential, ui::Credential::forTrust(ui::ServerTrust { { robotLeaf } }));
    EXPECT_EQ(otherLeaf.value().disposition, ui::AuthChallengeDisposition::PerformDefaultHandling);
    EXPECT_EQ(publicName.value().disposition, ui::AuthChallengeDisposition::PerformDefaultHandling);
    EXPECT_EQ(publicName.count(), 1);
}

TEST_F(WebHostTest, FailuresReachOnErrorOnceExceptCancelledLoads)
{
    std::vector<std::string> reported;
    // The callback writes into a local that the fixture's host outlives, so no failure may be
    // played once this test body has ended.
    host->onError = [&reported](const std::string& text) { reported.push_back(text); };

    engine.playProvisionalFailure({ ui::WebError::cancelledCode, ui::WebError::urlErrorDomain, "cancelled" });
    // The same code under another domain shows that the code alone decides.
    engine.playProvisionalFailure({ ui::WebError::cancelledCode, "some-engine-domain", "cancelled" });
    EXPECT_TRUE(reported.empty()) << "-999 is never reported, in any domain";

    engine.playProvisionalFailure({ ui::WebError::notConnectedToInternetCode, ui::WebError::urlErrorDomain, "Không có kết nối mạng." });
    engine.playProvisionalFailure({ ui::WebError::serverCertificateUntrustedCode, ui::WebError::urlErrorDomain, "Chứng chỉ không hợp lệ." });
    // Comparing the whole list checks the text, the order and that each failure was reported once.
    EXPECT_EQ(reported, (std::vector<std::string> { "Không có kết nối mạng.", "Chứng chỉ không hợp lệ." }));
}

// With onError unset a failure must neither crash nor fall back to an alert on the screen or an
// opened address.
TEST_F(WebHostTest, AFailureWithoutOnErrorLeavesNoTrace)
{
    engine.playProvisionalFailure({ ui::WebError::timedOutCode, ui::WebError::urlErrorDomain, "Hết thời gian chờ." });
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(driver.openedURLs().empty());
}
