/*
 * Takes web views through the wait for an engine module: held until the first frame is drawn, then
 * given their engine, or told why there is none. Each test installs the process-wide loader, makes
 * views and asks them to load, reports the first frame by hand, and then runs the main loop until
 * an engine or a failure arrives. Module and test share one process, so the test can read what the
 * module did from an environment variable, from the label it put in the box and from the type of
 * the engine.
 */
#include "platform/gtk/DeferredWebEngine.h"
#include "platform/gtk/ViewPeer.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/TestWebEngine.h"
#include "platform/web/WebError.h"
#include "platform/web/WebView.h"

#include "support/RunLoop.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

using gtkui::DeferredWebEngine;

// Null both while the view has no loaded engine and when the engine is of another type, so a test
// can poll this until the module's engine is there.
ui::TestWebEngine* engineOf(const ui::WebView& view)
{
    return dynamic_cast<ui::TestWebEngine*>(DeferredWebEngine::loadedEngineOf(view));
}

// The one thing the view's box shows once the engine has come.
const char* shownInBox(const ui::WebView& view)
{
    // An empty box or a first child that is not a label gives null, which EXPECT_STREQ reports as
    // a mismatch instead of crashing.
    GtkWidget* child = gtk_widget_get_first_child(gtkui::ViewPeer::widgetOf(view));
    return child && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : nullptr;
}

// The loader is the process's: one test walks it from install to the views
// made after the module.
TEST(DeferredWebEngineTest, ViewsWaitForTheFirstFrameGetTheirEngineWithWhatTheyAskedAndOnlyWhenTheyLoad)
{
    ASSERT_TRUE(gtk_init_check());
    int loaded = 0;
    // The callback counts openings of the module, so a count still at 1 at the end shows that the
    // later views did not open it again.
    DeferredWebEngine::install(ZEL_TEST_ENGINE_MODULE, "zel-test", {}, [&loaded] { ++loaded; });

    auto site = std::make_shared<ui::WebView>();
    // No engine exists yet to take these settings. The view has to keep them and hand them over
    // later, so each has a value that can be recognised on the engine.
    site->setCustomUserAgent("ZelTest/1");
    site->setAllowsBackForwardNavigationGestures(true);
    site->setBackgroundColor(ui::Color(10, 20, 30));
    site->setInspectable(true);
    // Two loads before the engine: the second replaces the first, so the engine must see one load,
    // of /site, and never /first.
    site->load({ .url = "http://127.0.0.1:9/first" });
    site->load({ .url = "http://127.0.0.1:9/site" });
    auto robotPage = std::make_shared<ui::WebView>();
    ASSERT_NE(gtkui::ViewPeer::widgetOf(*site), nullptr) << "the view shows its box from the start";

    // This wait is meant to run out. It keeps the main loop turning for 300 ms, so a loader that
    // started too early would have its chance to show itself.
    EXPECT_FALSE(test::runUntil([&] { return loaded > 0; }, std::chrono::milliseconds(300)))
        << "nothing is loaded before the first frame";
    EXPECT_EQ(site->url(), "http://127.0.0.1:9/site") << "the page it is to load";
    EXPECT_FALSE(site->canGoBack());

    DeferredWebEngine::firstFrameDrawn();
    ASSERT_TRUE(test::runUntil([&] { return engineOf(*site) != nullptr; }));
    EXPECT_EQ(loaded, 1);
    // The module writes the folder name it was opened with into this variable, so the value proves
    // that install's second argument reached it.
    EXPECT_STREQ(g_getenv("ZEL_TEST_MODULE_OPENED_FOR"), "zel-test");
    auto& engine = *engineOf(*site);
    ASSERT_EQ(engine.loads().size(), 1u) << "only the last load asked before the engine";
    EXPECT_EQ(engine.loads()[0].url, "http://127.0.0.1:9/site");
    EXPECT_EQ(engine.customUserAgent(), "ZelTest/1");
    EXPECT_TRUE(engine.allowsBackForwardNavigationGestures());
    EXPECT_EQ(engine.background(), ui::Color(10, 20, 30));
    EXPECT_TRUE(engine.isInspectable());
    EXPECT_STREQ(shownInBox(*site), "engine") << "the engine's widget is in the box the view shows";

    // Settings and loads now go straight to the engine.
    site->setCustomUserAgent(std::nullopt);
    site->reload();
    EXPECT_EQ(engine.customUserAgent(), std::nullopt);
    EXPECT_EQ(engine.reloadCount(), 1);

    // A view that has loaded nothing has no engine until it loads.
    EXPECT_EQ(engineOf(*robotPage), nullptr);
    // The load that brings the engine must also be passed on to it, hence one recorded load and
    // not zero.
    robotPage->load({ .url = "https://10.77.0.9/" });
    ASSERT_TRUE(test::runUntil([&] { return engineOf(*robotPage) != nullptr; }));
    EXPECT_EQ(engineOf(*robotPage)->loads().size(), 1u);

    // Views made from now on get the module's engine at once; it was opened once.
    auto later = std::make_shared<ui::WebView>();
    // Opening the module also set the engine factory, so this view's own engine() is already the
    // module's type, with no load and no wait.
    EXPECT_NE(dynamic_cast<ui::TestWebEngine*>(&later->engine()), nullptr);
    EXPECT_EQ(loaded, 1);
}

class FailureRecorder final : public ui::NavigationDelegate {
public:
    void didFailProvisionalNavigation(ui::WebView&, const ui::WebError& error) override
    {
        failures.push_back(error);
    }
    std::vector<ui::WebError> failures;
};

TEST(DeferredWebEngineTest, AModuleThatCannotBeLoadedFailsEachLoadWithTheReason)
{
    ASSERT_TRUE(gtk_init_check());
    // Replaces the loader of the test before with one whose path does not exist; the loaded
    // callback is left out.
    DeferredWebEngine::install("/nonexistent/zel-nivra-webkit.so", "zel-test", {});
    auto recorder = std::make_shared<FailureRecorder>();
    auto view = std::make_shared<ui::WebView>();
    view->setNavigationDelegate(recorder);
    view->load({ .url = "http://127.0.0.1:9/site" });
    DeferredWebEngine::firstFrameDrawn();
    ASSERT_TRUE(test::runUntil([&] { return !recorder->failures.empty(); }));

    // The first load was waiting when the module failed; this one comes after the failure is
    // known. It must be told as well, taking the count from 1 to 2, and not wait for an engine
    // that will not come.
    view->load({ .url = "http://127.0.0.1:9/again" });
    ASSERT_TRUE(test::runUntil([&] { return recorder->failures.size() == 2; }));
    for (const auto& failure : recorder->failures) {
        EXPECT_EQ(failure.code, ui::WebError::engineUnavailableCode);
        EXPECT_EQ(failure.domain, ui::WebError::urlErrorDomain);
    }
    EXPECT_EQ(DeferredWebEngine::loadedEngineOf(*view), nullptr);
}

}
