#pragma once

#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class ScrollView;
class SegmentedControl;
class TabBarController;
class View;

// Acts as the user would on what a controller shows, for tests of screens.
// It reaches the model only through UserInput, the path of real input, and
// only touches what the user could: views of the topmost controller that is
// not leaving (within a tab bar controller, the selected tab), none of them
// hidden. It never waits: after an action that starts a transition, run the
// main loop until settled() (test::runUntil / runUntilWithVirtualTime).
//
// While a driver exists it records every URL the app asks the system to open
// instead of opening it. Main queue only; one driver at a time.
class TestDriver {
public:
    // root: usually the window's root controller; the driver keeps it alive.
    explicit TestDriver(std::shared_ptr<ViewController> root);
    ~TestDriver();
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    // Looking.

    // What is on screen, bottom first: the root, within a tab bar controller
    // its selected tab, and each controller presented above, also those
    // coming or going.
    std::vector<std::shared_ptr<ViewController>> shownControllers() const;
    // The topmost presented controller that is not being dismissed; null when
    // nothing is presented.
    std::shared_ptr<ViewController> topPresented() const;
    // Presented alerts not being dismissed, bottom first.
    std::vector<std::shared_ptr<AlertController>> visibleAlerts() const;
    // topPresented() when it is an alert.
    std::shared_ptr<AlertController> topAlert() const;
    // No transition runs and no presentation waits anywhere on screen.
    bool settled() const;
    // URLs the app asked the system to open, in order.
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    // Whether the desktop the driver stands for can open the URLs it is
    // given (true unless set).
    void setOpensURLs(bool opens) { opensURLs_ = opens; }

    // Finding, among the views the user can touch, front to back.

    std::shared_ptr<View> findView(std::string_view accessibilityIdentifier) const;
    // By the title the button shows now.
    std::shared_ptr<Button> findButton(std::string_view title) const;
    std::shared_ptr<Label> findLabel(std::string_view text) const;
    template <typename T>
    std::vector<std::shared_ptr<T>> findAll() const
    {
        std::vector<std::shared_ptr<T>> found;
        for (auto& view : touchableViews()) {
            if (auto match = std::dynamic_pointer_cast<T>(view))
                found.push_back(std::move(match));
        }
        return found;
    }
    // Whether the user can see and touch the view now.
    bool isTouchable(const View& view) const;

    // Acting. Each returns false, doing nothing, when the user could not
    // have done it.

    bool tap(Button& button);
    bool tapButton(std::string_view title);
    bool chooseSegment(SegmentedControl& control, int index);
    // Press, move about `moves` times, lift.
    bool longPress(View& view, int moves = 0);
    bool pullToRefresh(ScrollView& scrollView);
    // Picks a tab of the first tab bar controller on screen.
    bool selectTab(int index);
    // Types into a text field of the top alert (replacing its text).
    bool typeIntoAlert(std::string text, std::size_t fieldIndex = 0);
    // Chooses the top alert's action with this title.
    bool chooseAlertAction(std::string_view title);
    // Closes the topmost presented sheet as the user would.
    bool closeTopSheet();

private:
    std::shared_ptr<View> touchRoot() const;
    std::vector<std::shared_ptr<View>> touchableViews() const;

    std::shared_ptr<ViewController> root_;
    Application::URLOpener previousOpener_;
    std::vector<std::string> openedURLs_;
    bool opensURLs_ = true;
};

}
