// The Web tab's site switch in a real window of the default size: at the
// desktop's larger text sizes every site's title is shown whole.

#include "tabs/WebTabController.h"

#include "platform/gtk/GtkTestApp.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

class WebTabWindowTest : public testing::Test {
protected:
    // Runs after a failed assertion too, so a large text scale does not reach the next test.
    void TearDown() override { test::restoreTextScaling(); }

    GtkWidget* root() const { return test::windowWidget(*window); }

    std::shared_ptr<WebTabController> tab = std::make_shared<WebTabController>();
    // Built from tab, so it has to be declared after it: members are initialised in the order they
    // are declared.
    std::shared_ptr<ui::Window> window = test::showWindow(tab);
};

}

TEST_F(WebTabWindowTest, EverySitesTitleIsShownWholeAtLargerTextSizes)
{
    for (double scaling : { 1.0, 1.5, 2.0 }) {
        SCOPED_TRACE(scaling);
        test::setTextScaling(scaling);
        // The sizes read below have to be those laid out at the new scale, so a frame is awaited
        // first.
        ASSERT_TRUE(test::waitForFrame(*window));
        for (const char* title : { "Website", "ZEL Server", "Assistant.test" }) {
            GtkWidget* segment = test::findButton(root(), title);
            ASSERT_NE(segment, nullptr) << title;
            GtkWidget* label = gtk_button_get_child(GTK_BUTTON(segment));
            ASSERT_TRUE(GTK_IS_LABEL(label)) << title;
            // A title could be cut in three ways, each checked here: shortened with an ellipsis,
            // taller than its label, or past the window's left or right edge.
            EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(label)))) << title;
            EXPECT_LE(test::textHeight(label), gtk_widget_get_height(label)) << title;
            auto inWindow = test::boundsIn(label, root());
            EXPECT_GE(inWindow.origin.x, 0) << title;
            EXPECT_LE(inWindow.origin.x + inWindow.size.width, gtk_widget_get_width(root())) << title;
        }
        // The scale times ten keeps a point out of the name: 1.5 gives web-tab-text-15.
        test::keepScreenshot(root(), "web-tab-text-" + std::to_string(static_cast<int>(scaling * 10)));
    }
}
