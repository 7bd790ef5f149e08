/*
 * Checks tab selection, its reports to the delegate, the loading of the tabs' views and the
 * ownership between a tab bar controller, its children and its delegate. Each test starts from the
 * same three-tab fixture. Selections come either from the app through the setter or from the user
 * through UserInput, and just the second way is expected to reach the delegate.
 */
#include "RecordingRenderer.h"

#include "platform/ui/TabBarController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

using ui::TabBarController;
using ui::ViewController;

namespace {

// Stores the index as read from the controller during the call, so the recorded pairs also prove
// that selectedIndex() is already the new one when didSelect runs.
class RecordingDelegate : public ui::TabBarControllerDelegate {
public:
    std::vector<std::pair<int, const ViewController*>> selections;
    void didSelect(TabBarController& tabs, ViewController& selected) override
    {
        selections.emplace_back(tabs.selectedIndex(), &selected);
    }
};

// Keeps the delegate in a member because the controller does not keep it alive; a delegate local
// to the constructor would be gone before a test could use it.
struct Tabs {
    std::shared_ptr<TabBarController> controller = std::make_shared<TabBarController>();
    std::vector<std::shared_ptr<ViewController>> children { std::make_shared<ViewController>(),
                                                            std::make_shared<ViewController>(),
                                                            std::make_shared<ViewController>() };
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    Tabs()
    {
        controller->setViewControllers(children);
        controller->setDelegate(delegate);
    }
};

}

TEST(TabBarControllerTest, DelegateHearsUserSelectionsOnly)
{
    Tabs tabs;
    tabs.controller->setSelectedIndex(2);
    EXPECT_EQ(tabs.controller->selectedIndex(), 2);
    EXPECT_TRUE(tabs.delegate->selections.empty()) << "the app's own selection is not reported";

    EXPECT_TRUE(ui::UserInput::selectTab(*tabs.controller, 1));
    EXPECT_TRUE(ui::UserInput::selectTab(*tabs.controller, 1)) << "the selected tab again is reported too";
    // Three tabs have the indexes 0 to 2, so 3 is refused and adds no entry to the selections
    // checked below.
    EXPECT_FALSE(ui::UserInput::selectTab(*tabs.controller, 3));
    using Selection = std::pair<int, const ViewController*>;
    EXPECT_EQ(tabs.delegate->selections,
              (std::vector<Selection> { { 1, tabs.children[1].get() }, { 1, tabs.children[1].get() } }));
}

TEST(TabBarControllerTest, DelegateIsHeldWeakly)
{
    Tabs tabs;
    std::weak_ptr<RecordingDelegate> weak = tabs.delegate;
    tabs.delegate.reset();
    EXPECT_TRUE(weak.expired());
    // Selecting must still work when the delegate has gone.
    EXPECT_TRUE(ui::UserInput::selectTab(*tabs.controller, 2));
    EXPECT_EQ(tabs.controller->selectedIndex(), 2);
}

TEST(TabBarControllerTest, OutOfRangeSelectionIsIgnored)
{
    Tabs tabs;
    // -1 and 3 lie next to the valid range on either side. The index stays at 0, the tab selected
    // from the start.
    for (int index : { -1, 3, 100 }) {
        tabs.controller->setSelectedIndex(index);
        EXPECT_EQ(tabs.controller->selectedIndex(), 0) << index;
    }
    EXPECT_EQ(tabs.controller->selectedViewController(), tabs.children[0]);
}

TEST(TabBarControllerTest, ATabsViewLoadsWhenItIsFirstShown)
{
    Tabs tabs;
    tabs.controller->setSelectedIndex(1);
    for (auto& child : tabs.children)
        EXPECT_FALSE(child->isViewLoaded()) << "nothing is shown before the tab bar controller is";

    // Called for its effect: asking for the container's view loads the view of the selected tab,
    // here 1, and leaves the others unloaded.
    tabs.controller->view();
    EXPECT_FALSE(tabs.children[0]->isViewLoaded());
    EXPECT_TRUE(tabs.children[1]->isViewLoaded());
    EXPECT_FALSE(tabs.children[2]->isViewLoaded());

    ui::UserInput::selectTab(*tabs.controller, 2);
    EXPECT_TRUE(tabs.children[2]->isViewLoaded());
    EXPECT_FALSE(tabs.children[0]->isViewLoaded());
}

TEST(TabBarControllerTest, ChildrenKnowTheirTabBarControllerWeakly)
{
    Tabs tabs;
    EXPECT_EQ(tabs.children[0]->parent(), tabs.controller);
    EXPECT_EQ(tabs.children[2]->tabBarController(), tabs.controller);
    // The fixture holds the one strong reference to the controller. If a child held another, the
    // controller would survive the reset and this would not expire.
    std::weak_ptr<TabBarController> weak = tabs.controller;
    tabs.controller.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(tabs.children[0]->parent(), nullptr);
}

TEST(TabBarControllerTest, TabBarItemsAndLooksReachTheRenderer)
{
    // Must come before the fixture, whose constructor sets the children and so causes the first of
    // the events counted below.
    test::RendererScope renderer;
    Tabs tabs;
    tabs.children[1]->setTabBarItem(ui::TabBarItem("Robot", ui::Image::systemImage("cpu"), 1));
    tabs.controller->tabBar().setBackgroundColor(ui::Color(15, 27, 50));

    auto items = tabs.controller->tabBar().items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].title(), "Robot");
    EXPECT_EQ(items[1].image()->systemName(), "cpu");
    EXPECT_EQ(items[1].tag(), 1);
    EXPECT_EQ(tabs.controller->tabBar().backgroundColor(), ui::Color(15, 27, 50));
    // The check is a lower bound, so a change that is reported more than once does not break it.
    auto& events = renderer->events;
    // The children, the item and the background each reach it.
    EXPECT_GE(std::count(events.begin(), events.end(), "tabBarChanged"), 3);
}
