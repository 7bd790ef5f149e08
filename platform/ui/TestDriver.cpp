/*
 * Plays the user against a tree of controllers. Lookups start from shownControllers(), which walks
 * from the root through presentations and selected tabs. touchRoot() picks the last of these that
 * is not leaving, and its views are the ones that can be found or touched. Actions check
 * reachability first and then go through UserInput, whose answer they mostly return. Nothing is
 * cached between calls, so each one sees the model as it is at that moment.
 */
#include "TestDriver.h"

#include "ScrollView.h"
#include "SegmentedControl.h"
#include "TabBarController.h"
#include "TextField.h"
#include "UserInput.h"
#include "View.h"

#include "platform/dispatch/MainQueue.h"

#include <algorithm>

namespace ui {

namespace {

// The view a controller shows its content in: a tab bar controller shows its
// selected tab's.
std::shared_ptr<View> contentView(const std::shared_ptr<ViewController>& controller)
{
    // Recurses so that nested tab bar controllers resolve to the innermost selected tab. One
    // without children falls back to its own view. The result is null while that view is not
    // loaded; asking here never loads it.
    auto tabs = std::dynamic_pointer_cast<TabBarController>(controller);
    if (tabs && tabs->selectedViewController())
        return contentView(tabs->selectedViewController());
    return controller->viewIfLoaded();
}

// Front to back: later subviews lie above earlier ones.
void collect(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& out)
{
    // Returning here drops the whole subtree, so a visible child of a hidden view is not collected
    // either.
    if (view->isHidden())
        return;
    auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        collect(*it, out);
    // The parent goes in after its subviews because it lies behind them: a root with A, then B
    // added gives B, A, root.
    out.push_back(view);
}

}

TestDriver::TestDriver(std::shared_ptr<ViewController> root) : root_(std::move(root))
{
    ASSERT_MAIN_QUEUE();
    // The opener captures this, so it must not outlive the driver; the destructor puts the
    // previous one back.
    previousOpener_ = Application::shared().setURLOpener([this](const std::string& url, Application::URLOpened done) {
        openedURLs_.push_back(url);
        done(opensURLs_);
    });
}

TestDriver::~TestDriver()
{
    Application::shared().setURLOpener(std::move(previousOpener_));
}

std::vector<std::shared_ptr<ViewController>> TestDriver::shownControllers() const
{
    std::vector<std::shared_ptr<ViewController>> chain;
    auto controller = root_;
    while (controller) {
        chain.push_back(controller);
        // A presentation is followed before a selected tab, so the walk goes on from what a tab
        // bar controller presents, not from its tab.
        if (auto presented = controller->presentedViewController()) {
            controller = presented;
            continue;
        }
        auto tabs = std::dynamic_pointer_cast<TabBarController>(controller);
        controller = tabs ? tabs->selectedViewController() : nullptr;
    }
    return chain;
}

std::shared_ptr<ViewController> TestDriver::topPresented() const
{
    auto chain = shownControllers();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // The chain also holds the root and selected tabs; having a presenter tells presented
        // controllers from those. With an alert leaving above a sheet, the sheet is returned.
        if ((*it)->presentingViewController() && !(*it)->isBeingDismissed())
            return *it;
    }
    return nullptr;
}

std::vector<std::shared_ptr<AlertController>> TestDriver::visibleAlerts() const
{
    std::vector<std::shared_ptr<AlertController>> alerts;
    for (auto& controller : shownControllers()) {
        auto alert = std::dynamic_pointer_cast<AlertController>(controller);
        if (alert && alert->presentingViewController() && !alert->isBeingDismissed())
            alerts.push_back(std::move(alert));
    }
    return alerts;
}

std::shared_ptr<AlertController> TestDriver::topAlert() const
{
    // Null when something other than an alert is on top, even if visibleAlerts() still lists one
    // below it.
    return std::dynamic_pointer_cast<AlertController>(topPresented());
}

bool TestDriver::settled() const
{
    auto chain = shownControllers();
    return std::none_of(chain.begin(), chain.end(), [](auto& controller) {
        return controller->isBeingPresented() || controller->isBeingDismissed() || controller->hasWaitingPresentation();
    });
}

std::shared_ptr<View> TestDriver::touchRoot() const
{
    auto chain = shownControllers();
    // Unlike topPresented(), this can end at a selected tab or the root, so there is something to
    // touch when nothing is presented.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!(*it)->isBeingDismissed())
            return contentView(*it);
    }
    return nullptr;
}

std::vector<std::shared_ptr<View>> TestDriver::touchableViews() const
{
    std::vector<std::shared_ptr<View>> views;
    if (auto root = touchRoot())
        collect(root, views);
    return views;
}

bool TestDriver::isTouchable(const View& view) const
{
    auto root = touchRoot();
    if (!root)
        return false;
    // Climbs from the view to the touch root, applying the same hidden rule as collect(). A view
    // in another tab or under a presented controller runs out of superviews without meeting the
    // root.
    for (const View* v = &view; v; v = v->superview()) {
        if (v->isHidden())
            return false;
        if (v == root.get())
            return true;
    }
    return false;
}

std::shared_ptr<View> TestDriver::findView(std::string_view accessibilityIdentifier) const
{
    for (auto& view : touchableViews()) {
        if (view->accessibilityIdentifier() == accessibilityIdentifier)
            return view;
    }
    return nullptr;
}

std::shared_ptr<Button> TestDriver::findButton(std::string_view title) const
{
    // With duplicate titles the frontmost button wins, since findAll() keeps the order of
    // touchableViews().
    for (auto& button : findAll<Button>()) {
        if (button->title() == title)
            return button;
    }
    return nullptr;
}

std::shared_ptr<Label> TestDriver::findLabel(std::string_view text) const
{
    for (auto& label : findAll<Label>()) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

bool TestDriver::tap(Button& button)
{
    return isTouchable(button) && UserInput::tap(button);
}

bool TestDriver::tapButton(std::string_view title)
{
    // No isTouchable() check is needed, as findButton() searches only touchable views.
    auto button = findButton(title);
    return button && UserInput::tap(*button);
}

bool TestDriver::chooseSegment(SegmentedControl& control, int index)
{
    return isTouchable(control) && UserInput::chooseSegment(control, index);
}

bool TestDriver::longPress(View& view, int moves)
{
    // If Began is refused, no later state is sent. With moves = 2 the view gets Began, Changed,
    // Changed, Ended.
    if (!isTouchable(view) || !UserInput::longPress(view, GestureState::Began))
        return false;
    for (int i = 0; i < moves; ++i)
        UserInput::longPress(view, GestureState::Changed);
    // Sent without checking touchability again, so the press is still completed if its action has
    // covered the view meanwhile.
    UserInput::longPress(view, GestureState::Ended);
    return true;
}

bool TestDriver::pullToRefresh(ScrollView& scrollView)
{
    return isTouchable(scrollView) && UserInput::pullToRefresh(scrollView);
}

bool TestDriver::selectTab(int index)
{
    // The tab bar is covered while anything is presented over it.
    if (topPresented())
        return false;
    // The chain runs bottom first, so with nested tab bar controllers the outermost one is used.
    for (auto& controller : shownControllers()) {
        if (auto tabs = std::dynamic_pointer_cast<TabBarController>(controller))
            return UserInput::selectTab(*tabs, index);
    }
    return false;
}

bool TestDriver::typeIntoAlert(std::string text, std::size_t fieldIndex)
{
    auto alert = topAlert();
    // The index is checked before the field is read below, and an alert still appearing takes no
    // typing.
    if (!alert || fieldIndex >= alert->textFields().size() || alert->isBeingPresented())
        return false;
    return UserInput::typeText(*alert->textFields()[fieldIndex], std::move(text));
}

bool TestDriver::chooseAlertAction(std::string_view title)
{
    auto alert = topAlert();
    if (!alert)
        return false;
    for (auto& action : alert->actions()) {
        // The first action with the title decides the result; a later one with the same title is
        // not tried.
        if (action->title() == title)
            return UserInput::chooseAlertAction(*alert, *action);
    }
    return false;
}

bool TestDriver::closeTopSheet()
{
    auto top = topPresented();
    return top && UserInput::closeSheet(*top);
}

}
