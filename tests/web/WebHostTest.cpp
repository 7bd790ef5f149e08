/*
 * Checks what a web view's host decides and how it sets its views up: which navigations load,
 * which URLs are handed to the desktop and when the user is asked first, how certificates and
 * failed loads are treated, and how a page comes back after its process has ended. The engine
 * plays the page's side and the driver records what the user sees and which URLs were opened.
 * Policy decisions come at once, but a question is only there after the main queue has settled. It
 * must be answered before another one can be asked, so the table tests dismiss each question they
 * bring up.
 */
#include "WebHostFixture.h"

#include "Common/AppTexts.h"
#include "Common/Palette.h"
#include "web/ProcessPool.h"

#include "support/CertificateFile.h"
#include "support/RunLoop.h"
#include "support/SimulatorProcess.h"
#include "support/VirtualTime.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/web/TestWebEngine.h"

#include <gtest/gtest.h>

#include <cctype>

using ui::NavigationActionPolicy;
using ui::NavigationTarget;
using ui::TestWebEngine;

namespace {

std::string upperCased(std::string text)
{
    // The cast keeps std::toupper away from negative values, for which it is undefined.
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Returns a std::string so that the tests can join URLs around it with +. The index is not checked
// and must be within externalHosts; the tests here use 0 to 4.
std::string external(std::size_t index)
{
    return std::string(WebHost::externalHosts[index]);
}

// The name is that of a file in the tools' certificate directory, and the result is its DER form,
// as a trust challenge carries it.
ui::CertificateData certificateDer(const char* name)
{
    return test::certificateDer(test::toolsCertDir() + "/" + name);
}

using WebHostTest = test::WebHostFixture;

}

// What a page's click leads to beyond the page: nothing, the desktop
// opening the URL at once, or a question first.
enum class Leaves { No, Opened, Asked };

TEST_F(WebHostTest, NavigationOutcomes)
{
    // An empty url stands for a navigation without one, which is not the same as the empty text
    // further down: the first is allowed and the second cancelled. The last field is what happens
    // after a click.
    struct Case {
        std::optional<std::string> url;
        NavigationTarget target;
        NavigationActionPolicy policy;
        Leaves leaves;
    };
    using enum NavigationActionPolicy;
    const auto main = NavigationTarget::MainFrame;
    // Several rows differ in where the external name stands. Between "user@" and ":8443" it is
    // still the host and the link is handed over. In the path of example.com, or inside a data or
    // blob URL, it is only text and the page loads. A backslash after the name ends the host as a
    // slash does.
    const Case cases[] = {
        { std::nullopt, main, Allow, Leaves::No },
        { "https://example.com/page?q=1", main, Allow, Leaves::No },
        { "http://192.168.1.21/", main, Allow, Leaves::No },
        { "HTTPS://EXAMPLE.COM/", main, Allow, Leaves::No },
        // Each external host, whole and in any letter case, goes to the
        // desktop's browser.
        { "https://" + external(0) + "/abc", main, Cancel, Leaves::Opened },
        { "https://" + external(1) + "/", main, Cancel, Leaves::Opened },
        { "https://" + external(2) + "/u/1", main, Cancel, Leaves::Opened },
        { "https://" + external(3) + "/x", main, Cancel, Leaves::Opened },
        { "https://" + external(4) + "/app/id1", main, Cancel, Leaves::Opened },
        { "HTTPS://" + upperCased(external(1)) + "/Path", main, Cancel, Leaves::Opened },
        { "http://user@" + external(3) + ":8443/p", main, Cancel, Leaves::Opened },
        { "https://" + external(4) + "\\x", main, Cancel, Leaves::Opened },
        // A host written with the resolver's trailing dot is the same host.
        { "https://" + upperCased(external(4)) + "./app", main, Cancel, Leaves::Opened },
        // A subframe is cancelled like the main frame, but starts nothing.
        { "https://" + external(0) + "/frame", NavigationTarget::Subframe, Cancel, Leaves::No },
        // Only whole hosts match.
        { "https://sub." + external(1) + "/", main, Allow, Leaves::No },
        { "https://" + external(1) + ".example.com/", main, Allow, Leaves::No },
        { "https://example.com/" + external(1), main, Allow, Leaves::No },
        // Schemes the app does not show are another program's: asked first.
        { "tel:+84901234567", main, Cancel, Leaves::Asked },
        { "mailto:hotro@example.com", main, Cancel, Leaves::Asked },
        { "TEL:123", main, Cancel, Leaves::Asked },
        { "myapp://open?id=1", main, Cancel, Leaves::Asked },
        { "smb://share.example/pub", main, Cancel, Leaves::Asked },
        { "intent://scan/#Intent;end", NavigationTarget::Subframe, Cancel, Leaves::No },
        // Nothing to ask about: no scheme, or a path on this machine.
        { "", main, Cancel, Leaves::No },
        { "//example.com/x", main, Cancel, Leaves::No },
        { "help:/usr/share/help/C/index.page", main, Cancel, Leaves::No },
        { "ghelp:///etc/passwd", main, Cancel, Leaves::No },
        { "file://" + external(1) + "/home/user/payload.desktop", main, Cancel, Leaves::No },
        // Allowed schemes without a host load with no host test.
        { "about:blank", main, Allow, Leaves::No },
        { "About:srcdoc", NavigationTarget::Subframe, Allow, Leaves::No },
        { "data:text/html,<p>" + external(1) + "</p>", main, Allow, Leaves::No },
        { "blob:https://" + external(1) + "/5f1c", main, Allow, Leaves::No },
        { "file:///tmp/page.html", main, Allow, Leaves::No },
    };
    for (auto& c : cases) {
        // Every URL is tried with and without a click. The policy must be the same both times, and
        // only what leaves the page may differ.
        for (auto gesture : { ui::UserGesture::No, ui::UserGesture::Yes }) {
            const std::string name = c.url.value_or("(no URL)") + (gesture == ui::UserGesture::Yes ? " (clicked)" : "");
            // The driver's list grows through the whole test, so each case compares against the
            // length it had before.
            auto openedBefore = driver.openedURLs().size();
            std::optional<std::size_t> openedAtDecision;
            // Seen from the engine's side, so the order of hand-off and
            // decision shows.
            int decisions = 0;
            // Starts as Allow, which is also a valid outcome, so this value alone would not show a
            // missing callback. The count of decisions does.
            NavigationActionPolicy decided = Allow;
            // The host is called directly and not through the engine, so that the callback can
            // note how many URLs had been opened when the decision arrived.
            host->decidePolicyForNavigationAction(*webView, { c.url, c.target, gesture, std::nullopt }, [&](NavigationActionPolicy policy) {
                ++decisions;
                decided = policy;
                openedAtDecision = driver.openedURLs().size();
            });
            // Checked before the main queue runs: the decision must come within the call and must
            // not wait for the user's answer to a question.
            EXPECT_EQ(decisions, 1) << name;
            EXPECT_EQ(decided, c.policy) << name;
            // Without the user's click nothing leaves the page.
            auto leaves = gesture == ui::UserGesture::Yes ? c.leaves : Leaves::No;
            // Lets a question finish its presentation, and gives one that should not appear the
            // time to do so.
            ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
            auto question = driver.topAlert();
            if (leaves == Leaves::Opened) {
                ASSERT_EQ(driver.openedURLs().size(), openedBefore + 1) << name;
                EXPECT_EQ(driver.openedURLs().back(), *c.url) << "handed over exactly as written";
                // With three URLs opened before, for example, the callback must already have seen
                // four.
                EXPECT_EQ(openedAtDecision, openedBefore + 1) << name << ": the desktop is asked before the decision";
            } else {
                EXPECT_EQ(driver.openedURLs().size(), openedBefore) << name;
            }
            EXPECT_EQ(question != nullptr, leaves == Leaves::Asked) << name;
            if (question) {
                // An open question would keep later cases from asking theirs, so it is dismissed
                // here, which also shows that refusing opens nothing.
                ASSERT_TRUE(driver.chooseAlertAction("Huỷ"));
                ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
                EXPECT_EQ(driver.openedURLs().size(), openedBefore) << name << ": Huỷ opens nothing";
            }
        }
    }
}

TEST_F(WebHostTest, AnotherProgramIsAskedForOnceWithHuỷAsTheDefault)
{
    // The page is loaded first because the question names its origin.
    engine.playNavigation("http://10.77.0.2:8080/");
    engine.playNavigation("ssh://root@10.0.0.1", NavigationTarget::MainFrame, ui::UserGesture::Yes);
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    auto question = driver.topAlert();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title(), "Mở ứng dụng khác?");
    // The message gives the asking page's origin with its port, but only the scheme of the link
    // and none of its address.
    EXPECT_EQ(question->message(), "http://10.77.0.2:8080 muốn mở liên kết \"ssh:\" bằng một ứng dụng trên máy.");
    ASSERT_EQ(question->actions().size(), 2u);
    EXPECT_EQ(question->actions()[0]->title(), "Huỷ");
    EXPECT_EQ(question->actions()[1]->title(), "Mở");
    // Refusing is the preferred action, so confirming the alert without choosing leaves the link
    // unopened.
    EXPECT_EQ(question->preferredAction(), question->actions()[0]);

    // A page that asks again while the user decides is not heard.
    for (int i = 0; i < 20; ++i)
        engine.playNavigation("smb://10.0.0.1/share" + std::to_string(i), NavigationTarget::MainFrame, ui::UserGesture::Yes);
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    EXPECT_EQ(driver.visibleAlerts().size(), 1u);
    // The same alert object as before, so the twenty clicks neither stacked more questions nor
    // replaced the first.
    EXPECT_EQ(driver.topAlert(), question);

    ASSERT_TRUE(driver.chooseAlertAction("Mở"));
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    // Only the link named in the question is opened. The ones clicked meanwhile were dropped and
    // not kept for later, which the absence of a further alert confirms.
    EXPECT_EQ(driver.openedURLs(), std::vector<std::string> { "ssh://root@10.0.0.1" });
    EXPECT_EQ(driver.topAlert(), nullptr);

    // Answered, the next click is asked about again.
    engine.playNavigation("tel:19001234", NavigationTarget::MainFrame, ui::UserGesture::Yes);
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    ASSERT_NE(driver.topAlert(), nullptr);
    EXPECT_EQ(driver.topAlert()->message(), "http://10.77.0.2:8080 muốn mở liên kết \"tel:\" bằng một ứng dụng trên máy.");
}

// Where the engine cannot tell the frame, the document that made the
// navigation tells what it can: another origin in the page can only be a
// frame of another site, whose hand-off is refused; a question names the
// origin whose link it is, or says that it may be an embedded page's.
TEST_F(WebHostTest, AHandOffIsHeardOnlyFromTheShownPageAndNamesWhoseLinkItIs)
{
    // Written without a path so that it serves both as the origin named in the questions and as
    // the start of the page's URLs.
    const std::string page = "http://10.77.0.2:8080";
    const std::string unknown = "Một liên kết trong trang (có thể của một trang khác được nhúng vào) muốn mở liên kết \"tel:\" bằng một ứng dụng trên máy.";
    const std::string unknownWeb = "Một liên kết trong trang (có thể của một trang khác được nhúng vào) muốn mở liên kết \"https:\" bằng một ứng dụng trên máy.";
    const std::string chat = "https://" + external(1) + "/c";
    // The source is the URL of the document that started the navigation, empty where the engine
    // does not know it. The question is the exact message expected, and is read only for the cases
    // that ask.
    struct Case {
        std::string url;
        NavigationTarget target;
        std::optional<std::string> source;
        Leaves leaves;
        std::string question;
    };
    const auto frame = NavigationTarget::UnknownFrame;
    // The port is part of an origin: with the page on 8080, a document on 8081 of the same address
    // is another site and its link goes nowhere. For an unknown frame, an external host opens
    // without a question only if the source is the page's own origin. With no source it is asked
    // about, although a main frame's click would open it directly.
    const Case cases[] = {
        { "tel:1", NavigationTarget::MainFrame, std::nullopt, Leaves::Asked, page + " muốn mở liên kết \"tel:\" bằng một ứng dụng trên máy." },
        { "tel:1", frame, page + "/trang", Leaves::Asked, page + " muốn mở liên kết \"tel:\" bằng một ứng dụng trên máy." },
        { "tel:1", frame, std::nullopt, Leaves::Asked, unknown },
        { "tel:1", frame, "https://ads.example/khung", Leaves::No, "" },
        { "tel:1", frame, "http://10.77.0.2:8081/", Leaves::No, "" },
        { chat, frame, "https://ads.example/", Leaves::No, "" },
        { chat, frame, page + "/", Leaves::Opened, "" },
        { chat, frame, std::nullopt, Leaves::Asked, unknownWeb },
    };
    // One load serves all the cases, as each of them is cancelled and leaves this page in place.
    engine.playNavigation(page + "/trang");
    for (auto& c : cases) {
        const std::string name = c.url + " from " + c.source.value_or("(unknown)");
        auto openedBefore = driver.openedURLs().size();
        // The navigation is cancelled in all three outcomes, so a refused link does not load in
        // the page either.
        EXPECT_EQ(engine.playNavigation(c.url, c.target, ui::UserGesture::Yes, c.source).value(), NavigationActionPolicy::Cancel);
        ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
        EXPECT_EQ(driver.openedURLs().size(), openedBefore + (c.leaves == Leaves::Opened ? 1 : 0)) << name;
        auto question = driver.topAlert();
        // Asserted and not just expected, because a question left open by a wrong case would also
        // spoil the cases after it.
        ASSERT_EQ(question != nullptr, c.leaves == Leaves::Asked) << name;
        if (!question)
            continue;
        EXPECT_EQ(question->message(), c.question) << name;
        // Makes room for the next case's question and keeps the count of opened URLs unchanged.
        ASSERT_TRUE(driver.chooseAlertAction("Huỷ"));
        ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    }

    // A page the user does not see starts nothing, clicked or not.
    webView->setHidden(true);
    engine.playNavigation("tel:1", NavigationTarget::MainFrame, ui::UserGesture::Yes);
    engine.playNavigation(chat, NavigationTarget::MainFrame, ui::UserGesture::Yes);
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    EXPECT_EQ(driver.topAlert(), nullptr);
    // The one URL is from the table's single Opened row. The two clicks on the hidden page added
    // nothing.
    EXPECT_EQ(driver.openedURLs().size(), 1u);
}

// A click while the screen cannot take a question (another presentation is
// already waiting on it) asks nothing, and does not keep the next click
// from asking.
TEST_F(WebHostTest, AQuestionThatCannotBeShownLetsTheNextClickAsk)
{
    // The sheet is not settled before the second controller is presented on it, so that one has to
    // wait. The click then falls in the time when no alert can be presented.
    auto sheet = std::make_shared<ui::ViewController>();
    auto waiting = std::make_shared<ui::ViewController>();
    ASSERT_TRUE(screen->present(sheet, ui::Animated::Yes));
    ASSERT_TRUE(sheet->present(waiting, ui::Animated::Yes)) << "waits for the sheet";
    engine.playNavigation("tel:19001234", NavigationTarget::MainFrame, ui::UserGesture::Yes);
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    EXPECT_EQ(driver.topAlert(), nullptr);
    // The controller that was waiting came up as planned and was not pushed aside by the question.
    EXPECT_EQ(driver.topPresented(), waiting);

    // The same link again, now that nothing is waiting. If the host still counted the first
    // question as open, this click would be dropped like those made while a question is up.
    engine.playNavigation("tel:19001234", NavigationTarget::MainFrame, ui::UserGesture::Yes);
    ASSERT_TRUE(test::runUntilWithVirtualTime([&] { return driver.settled(); }));
    ASSERT_NE(driver.topAlert(), nullptr) << "the next click is asked about";
    EXPECT_EQ(driver.topAlert()->title(), "Mở ứng dụng khác?");
}

TEST_F(WebHostTest, ThePageItselfGetsThePolicyThroughTheWebView)
{
    const std::string chat = "https://" + external(3) + "/c/1";
    // Goes through the web view and its engine, in contrast to the table above, which calls the
    // host directly. This shows that the view really passes its navigations to the host.
    auto link = engine.playNavigation(chat, NavigationTarget::MainFrame, ui::UserGesture::Yes);
    EXPECT_EQ(link.count(), 1);
    EXPECT_EQ(link.value(), NavigationActionPolicy::Cancel);
    EXPECT_EQ(driver.openedURLs(), std::vector<std::string> { chat });
    // No page was loaded in this test, so after the cancelled link the view still has no URL.
    EXPECT_FALSE(webView->url()) << "the page stays where it was";

    // A load started by the app, without any click, passes the same policy. The main loop has to
    // run before the new URL can be read.
    webView->load({ "https://example.com/" });
    test::drainMainLoop();
    EXPECT_EQ(webView->url(), "https://example.com/");
}

TEST_F(WebHostTest, WithoutAConfigurationTheAppsOwnIsBuilt)
{
    auto& configuration = webView->configuration();
    // These values are the app's own choices. A test below shows that a bare configuration has
    // other ones, so they must have been set by the host.
    EXPECT_EQ(configuration.processPool, ZEL_Nivra::processPool());
    EXPECT_EQ(configuration.websiteDataStore, ui::WebsiteDataStore::Default);
    EXPECT_TRUE(configuration.allowsInlineMediaPlayback);
    EXPECT_EQ(configuration.mediaTypesRequiringUserActionForPlayback, ui::AudiovisualMediaTypes::None);
    EXPECT_TRUE(configuration.preferences.javaScriptCanOpenWindowsAutomatically);

    EXPECT_EQ(configuration.proxy, ui::NetworkProxy::System) << "the sites go as the desktop says";

    // The second argument makes this a robot's host, and the proxy setting follows from it. The
    // host is a temporary that is gone after this line, but the view stays and its configuration
    // can still be read.
    auto other = std::make_shared<WebHost>(screen, true)->makeWebView();
    EXPECT_EQ(other->configuration().processPool, configuration.processPool) << "all the app's views share one pool";
    EXPECT_EQ(other->configuration().proxy, ui::NetworkProxy::None) << "a robot's page never goes through a proxy";
}

TEST_F(WebHostTest, EveryViewGetsTheHostAsDelegatesAndTheAppsLooks)
{
    // Differs from the app's own configuration in its pool and its data store, so a host that put
    // its own in place would be noticed.
    ui::WebViewConfiguration given;
    auto pool = std::make_shared<ui::WebProcessPool>();
    given.processPool = pool;
    given.websiteDataStore = ui::WebsiteDataStore::NonPersistent;
    auto configured = host->makeWebView(given);

    // One view was made without a configuration and one with, and both must get the same delegates
    // and looks.
    for (auto* view : { webView.get(), configured.get() }) {
        EXPECT_EQ(view->navigationDelegate(), host);
        EXPECT_EQ(view->uiDelegate(), host);
        EXPECT_TRUE(view->allowsBackForwardNavigationGestures());
        EXPECT_EQ(view->backgroundColor(), ZEL_Nivra::bg);
        EXPECT_FALSE(view->isOpaque());
        EXPECT_EQ(view->customUserAgent(), std::string(WebHost::userAgent));
        EXPECT_FALSE(view->isInspectable()) << "no inspector unless a developer asks for it";
        // The settings are read again from the engine, since a value kept only in the view would
        // have no effect on the page.
        auto& viewEngine = TestWebEngine::of(*view);
        EXPECT_EQ(viewEngine.customUserAgent(), std::string(WebHost::userAgent));
        EXPECT_EQ(viewEngine.background(), ZEL_Nivra::bg);
        EXPECT_FALSE(viewEngine.isOpaque());
        EXPECT_TRUE(viewEngine.allowsBackForwardNavigationGestures());
        EXPECT_FALSE(viewEngine.isInspectable());
        EXPECT_TRUE(viewEngine.loads().empty()) << "the host loads nothing itself";
    }
    // Fixes the length of the text, so that an accidental change to it does not go unnoticed.
    EXPECT_EQ(WebHost::userAgent.size(), 135u);

    // A given configuration is used as it is.
    EXPECT_EQ(configured->configuration().processPool, pool);
    EXPECT_EQ(configured->configuration().websiteDataStore, ui::WebsiteDataStore::NonPersistent);
    // These three are what a bare configuration holds, and the opposite of what the app sets in
    // its own. They would change if the host filled in its defaults over a given configuration.
    EXPECT_FALSE(configured->configuration().allowsInlineMediaPlayback);
    EXPECT_EQ(configured->configuration().mediaTypesRequiringUserActionForPlayback, ui::AudiovisualMediaTypes::All);
    EXPECT_FALSE(configured->configuration().preferences.javaScriptCanOpenWindowsAutomatically);
}

TEST_F(WebHostTest, TheHostIsHeldWeaklyAndHoldsItsOwnerWeakly)
{
    std::weak_ptr<ui::ViewController> weakScreen = screen;
    // The only strong reference to this controller is the argument itself, which ends with the
    // statement. The owner is therefore expired unless the host holds on to it.
    auto owned = std::make_shared<WebHost>(std::make_shared<ui::ViewController>(), false);
    EXPECT_TRUE(owned->owner.expired()) << "the host keeps no owner alive";

    std::weak_ptr<WebHost> weakHost = host;
    // The fixture's pointer is the last strong one, so a view that held its delegates strongly
    // would keep the host alive here.
    host.reset();
    EXPECT_TRUE(weakHost.expired()) << "its web view keeps no host alive";
    // The view reports no delegate once the host is gone, so it never calls into a destroyed one.
    EXPECT_EQ(webView->navigationDelegate(), nullptr);
}

TEST_F(WebHostTest, TrustChallengesGoToTheRobotRule)
{
    auto robotLeaf = certificateDer("robot-cert.pem");
    // Stops here if the certificate could not be read, as the comparisons below would say nothing
    // with empty data.
    ASSERT_FALSE(robotLeaf.empty());
    // Three challenges that differ in one thing at a time: the robot's certificate at a local
    // address, another certificate at the same address, and the robot's certificate under a public
    // name. Only the first gets a credential, so both the certificate and the address have to fit.
    auto trusted = engine.playAuthenticationChallenge(
        { std::string(ui::authenticationMethodServerTrust), "192.168.1.21", 443, ui::ServerTrust { { robotLeaf } } });
    auto otherLeaf = engine.playAuthenticationChallenge(
        { std::string(ui::authenticationMethodServerTrust), "192.168.1.21", 443, ui::ServerTrust { { certificateDer("service-cert.pem") } } });
    auto publicName = engine.playAuthenticationChallenge(
        { std::string(ui::authenticationMethodServerTrust), "robot.example.com", 443, ui::ServerTrust { { robotLeaf } } });

    // The count is asserted before the value is read, since there is no value without a reply.
    ASSERT_EQ(trusted.count(), 1);
    EXPECT_EQ(trusted.value().disposition, ui::AuthChallengeDisposition::UseCredential);
    EXPECT_EQ(trusted.value().credential, ui::Credential::forTrust(ui::ServerTrust { { robotLeaf } }));
    // Default handling passes the decision back to the engine's usual certificate checks. The host
    // does not refuse the connection itself.
    EXPECT_EQ(otherLeaf.value().disposition, ui::AuthChallengeDisposition::PerformDefaultHandling);
    EXPECT_EQ(publicName.value().disposition, ui::AuthChallengeDisposition::PerformDefaultHandling);
    EXPECT_EQ(publicName.count(), 1);
}

TEST_F(WebHostTest, FailuresReachOnErrorOnceExceptCancelledLoads)
{
    std::vector<std::string> reported;
    host->onError = [&reported](const std::string& text) { reported.push_back(text); };

    // The same code is played in two domains, which shows that the code alone decides. A cancelled
    // load is often the host's own doing, as with a link that goes to the desktop, and is no
    // failure to tell the user about.
    engine.playProvisionalFailure({ ui::WebError::cancelledCode, ui::WebError::urlErrorDomain });
    engine.playProvisionalFailure({ ui::WebError::cancelledCode, "some-engine-domain" });
    EXPECT_TRUE(reported.empty()) << "-999 is never reported, in any domain";

    engine.playProvisionalFailure({ ui::WebError::notConnectedToInternetCode, ui::WebError::urlErrorDomain });
    engine.playProvisionalFailure({ ui::WebError::serverCertificateUntrustedCode, ui::WebError::urlErrorDomain });
    // Compared as a whole list, so each failure is reported once, in order, and as a text for the
    // user and not as a code.
    EXPECT_EQ(reported, (std::vector<std::string> { "Không có kết nối mạng.", "Chứng chỉ bảo mật của trang không đáng tin cậy." }));
}

TEST_F(WebHostTest, AFailureWithoutOnErrorLeavesNoTrace)
{
    // The callback is left unset here, so the host has to test it before calling, and it must not
    // show an alert in its place.
    engine.playProvisionalFailure({ ui::WebError::timedOutCode, ui::WebError::urlErrorDomain });
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_TRUE(driver.openedURLs().empty());
}

// The web inspector is in every page's own menu once a view is inspectable,
// so only a developer who starts the app with the variable set gets it.
TEST_F(WebHostTest, ViewsAreInspectableOnlyWhenADeveloperAsks)
{
    // Only the exact value "1" turns the inspector on. Being set is not enough, as the empty text,
    // "0" and "yes" show.
    const std::pair<const char*, bool> cases[] = { { nullptr, false }, { "0", false }, { "yes", false }, { "", false }, { "1", true } };
    for (auto [value, inspectable] : cases) {
        // The null pointer that stands for an unset variable cannot be printed as text, so it is
        // replaced by a word.
        SCOPED_TRACE(value ? value : "(unset)");
        if (value)
            setenv(WebHost::inspectorVariable, value, 1);
        else
            unsetenv(WebHost::inspectorVariable);
        // A new view is made in each pass, after the variable has been changed, because the
        // setting is applied when a view is made.
        auto view = host->makeWebView();
        EXPECT_EQ(view->isInspectable(), inspectable);
        EXPECT_EQ(TestWebEngine::of(*view).isInspectable(), inspectable);
    }
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // run after this one.
    unsetenv(WebHost::inspectorVariable);
}

// A crashed page says so instead of freezing, counts as a failure, and
// comes back where it was, past the cache, on the next reload.
TEST_F(WebHostTest, APageWhoseProcessEndedSaysSoAndReloadsWhereItWas)
{
    std::vector<std::string> reported;
    host->onError = [&reported](const std::string& text) { reported.push_back(text); };
    webView->load({ "https://example.com/" });
    test::drainMainLoop();
    // A link moves the page on from the URL that the app loaded. The reload further down must then
    // lead to /next, which the first request alone would not give.
    engine.playNavigation("https://example.com/next", NavigationTarget::MainFrame, ui::UserGesture::Yes);
    ASSERT_EQ(webView->url(), "https://example.com/next");

    engine.playWebContentProcessTermination();
    EXPECT_TRUE(webView->isWebContentProcessTerminated());
    EXPECT_EQ(engine.placeholder(), std::string(AppTexts::web::pageStopped));
    // The text shown in place of the page is also what the error callback gets, once.
    EXPECT_EQ(reported, std::vector<std::string> { AppTexts::web::pageStopped });

    webView->reload();
    EXPECT_FALSE(webView->isWebContentProcessTerminated());
    EXPECT_EQ(engine.reloadCount(), 0) << "the engine's reload would ask a process that is gone";
    // The first load and the one that stands in for the reload. The click in between was the
    // page's own navigation and is not counted as a load.
    ASSERT_EQ(engine.loads().size(), 2u);
    EXPECT_EQ(engine.loads().back(), (ui::UrlRequest { "https://example.com/next", ui::RequestCachePolicy::ReloadIgnoringLocalCacheData }));
    // The placeholder stays until a new page commits, so the main loop has to run before it can be
    // gone.
    test::drainMainLoop();
    EXPECT_FALSE(engine.placeholder()) << "the page that commits takes the text's place";

    webView->reload();
    EXPECT_EQ(engine.reloadCount(), 1) << "a live page reloads as ever";
    // Still the one report from the ended process: neither reload counts as a failure.
    EXPECT_EQ(reported.size(), 1u);
}
