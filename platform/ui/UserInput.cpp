/*
 * Turns each user input into changes of the model, keeping no state of its own. Where an input can
 * be impossible, the function first checks the present state and returns false before touching
 * anything. Otherwise it stores the new state and only then runs actions or handlers, so these
 * read the value the user has just set.
 */
#include "UserInput.h"

#include "AlertController.h"
#include "Button.h"
#include "LongPressGestureRecognizer.h"
#include "RefreshControl.h"
#include "ScrollView.h"
#include "SegmentedControl.h"
#include "TabBarController.h"
#include "TextField.h"
#include "Window.h"

#include "platform/dispatch/MainQueue.h"

#include <algorithm>

namespace ui {

namespace {

// Fully presented, not moving, and not covered by another presented one.
bool onScreen(const ViewController& controller)
{
    // A controller that nobody presents fails the first test, so a window's root can't be closed
    // as a sheet. One below a leaving controller stays refused until that transition has ended, as
    // it still has a presentedViewController().
    return controller.presentingViewController() && !controller.isBeingPresented() && !controller.isBeingDismissed()
        && !controller.presentedViewController();
}

}

bool UserInput::tap(Button& button)
{
    ASSERT_MAIN_QUEUE();
    button.sendActions(ControlEvent::TouchUpInside);
    return true;
}

bool UserInput::chooseSegment(SegmentedControl& control, int index)
{
    ASSERT_MAIN_QUEUE();
    // With three segments and 1 selected, 0 and 2 pass while -1, 1 and 3 are refused.
    if (index < 0 || index >= control.numberOfSegments()
        || index == control.selectedSegmentIndex())
        return false;
    control.setSelectedSegmentIndex(index);
    control.sendActions(ControlEvent::ValueChanged);
    return true;
}

bool UserInput::longPress(View& view, GestureState phase)
{
    ASSERT_MAIN_QUEUE();
    // The actions may change the view's recognisers; act on the ones present.
    auto recognizers = view.gestureRecognizers();
    bool any = false;
    // The copy shares ownership, so a recogniser that an earlier action removes stays alive and is
    // still moved to the phase.
    for (auto& recognizer : recognizers) {
        if (!dynamic_cast<LongPressGestureRecognizer*>(recognizer.get()))
            continue;
        any = true;
        recognizer->moveTo(phase);
    }
    return any;
}

bool UserInput::pullToRefresh(ScrollView& scrollView)
{
    ASSERT_MAIN_QUEUE();
    auto control = scrollView.refreshControl();
    if (!control || control->isRefreshing())
        return false;
    // Refreshing starts before the actions run, so an action that finishes at once ends a refresh
    // already begun.
    control->beginRefreshing();
    control->sendActions(ControlEvent::ValueChanged);
    return true;
}

bool UserInput::selectTab(TabBarController& tabBarController, int index)
{
    ASSERT_MAIN_QUEUE();
    return tabBarController.selectByUser(index);
}

bool UserInput::typeText(TextField& field, std::string text)
{
    ASSERT_MAIN_QUEUE();
    field.setText(std::move(text));
    return true;
}

bool UserInput::chooseAlertAction(AlertController& alert, AlertAction& action)
{
    ASSERT_MAIN_QUEUE();
    auto& actions = alert.actions();
    auto it = std::find_if(actions.begin(), actions.end(), [&](auto& a) { return a.get() == &action; });
    if (it == actions.end() || !onScreen(alert))
        return false;
    // Running the handler as the dismissal's completion lets it present something new without
    // meeting the leaving alert. The captured copy of the pointer keeps the action alive even if
    // the alert is destroyed first.
    alert.dismiss(Animated::Yes, [chosen = *it] { chosen->runHandler(); });
    return true;
}

bool UserInput::closeSheet(ViewController& presented)
{
    ASSERT_MAIN_QUEUE();
    if (dynamic_cast<AlertController*>(&presented) || !onScreen(presented))
        return false;
    presented.dismiss(Animated::Yes);
    return true;
}

bool UserInput::placeWindow(Window& window, const WindowGeometry& geometry)
{
    ASSERT_MAIN_QUEUE();
    if (window.geometry() == geometry)
        return false;
    window.setGeometry(geometry);
    if (window.onGeometryChange())
        window.onGeometryChange()(geometry);
    return true;
}

}
