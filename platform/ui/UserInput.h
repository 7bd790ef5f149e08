#pragma once

#include "GestureRecognizer.h"

#include <string>

namespace ui {

class AlertAction;
class AlertController;
class Button;
class ScrollView;
class SegmentedControl;
class TabBarController;
class TextField;
class View;
class ViewController;
class Window;
struct WindowGeometry;

// What the user does, fed into the model. The renderer calls these from its
// widgets' signals and the test driver calls the very same functions, so a
// test's tap is a real tap. Each runs on the main queue and does, at once,
// what the platform does for that input; each returns false, changing
// nothing, when the user could not have done it (an alert still moving, an
// index out of range).
class UserInput {
public:
    // A tap on a button: its TouchUpInside actions run.
    static bool tap(Button& button);

    // The user picks a segment: it becomes selected and ValueChanged is sent.
    // Picking the selected segment again does nothing.
    static bool chooseSegment(SegmentedControl& control, int index);

    // The phase of a long press on a view (Began, Changed while moving, Ended
    // or Cancelled): every long-press recogniser of the view moves to it and
    // runs its actions. False when the view has none.
    static bool longPress(View& view, GestureState phase);

    // The user pulls the scroll view down: its refresh control starts
    // refreshing and sends ValueChanged. Nothing when it has no refresh
    // control or is already refreshing.
    static bool pullToRefresh(ScrollView& scrollView);

    // The user picks a tab: it is selected and the delegate is told.
    static bool selectTab(TabBarController& tabBarController, int index);

    // The field's text becomes what the user has typed (the whole text after
    // the edit); the app reads it when it needs it.
    static bool typeText(TextField& field, std::string text);

    // The user chooses one of a shown alert's actions: the alert is dismissed
    // and, once it has gone, the action's handler runs. Refused while the
    // alert is not fully on screen.
    static bool chooseAlertAction(AlertController& alert, AlertAction& action);

    // The user closes a presented controller by the sheet's own gesture (the
    // dialog's close button on the desktop). Alerts cannot be closed so.
    static bool closeSheet(ViewController& presented);

    // The user has resized, maximised or restored the window: it holds the
    // new geometry and its handler hears it. False when nothing changed.
    static bool placeWindow(Window& window, const WindowGeometry& geometry);
};

}
