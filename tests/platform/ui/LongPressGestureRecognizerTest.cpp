/*
 * Sends simulated long presses to views and checks which states a recogniser reports to its
 * target. The screen's handler stores each state it is called with, but reacts to the first phase
 * alone, by noting the identifier of the pressed view.
 */
#include "platform/ui/Button.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

using ui::GestureState;

namespace {

// The robot list's pattern: act on Began only, find the robot through the
// recogniser's view.
class Screen : public ui::ViewController {
public:
    std::vector<GestureState> states;
    std::vector<std::string> sheetsFor;

    void robotLongPressed(ui::LongPressGestureRecognizer& recognizer)
    {
        // Recorded before the early return, so the test also sees the phases that the handler
        // ignores.
        states.push_back(recognizer.state());
        if (recognizer.state() != GestureState::Began)
            return;
        auto* view = recognizer.view();
        // Both the view pointer and the optional identifier are checked before they are
        // dereferenced.
        if (view && view->accessibilityIdentifier())
            sheetsFor.push_back(*view->accessibilityIdentifier());
    }
};

}

TEST(LongPressGestureRecognizerTest, PressHeldAndMovedGivesOneBeganWithItsView)
{
    auto screen = std::make_shared<Screen>();
    auto button = std::make_shared<ui::Button>();
    button->setAccessibilityIdentifier("192.168.1.21");
    screen->view()->addSubview(button);
    button->addGestureRecognizer(
        std::make_shared<ui::LongPressGestureRecognizer>(screen.get(), &Screen::robotLongPressed));
    ui::TestDriver driver(screen);

    // Three moves give five calls: Began, three times Changed, then Ended. Four of them return
    // early, which leaves one entry in sheetsFor.
    ASSERT_TRUE(driver.longPress(*button, 3));
    EXPECT_EQ(screen->states, (std::vector<GestureState> { GestureState::Began, GestureState::Changed,
                                                           GestureState::Changed, GestureState::Changed,
                                                           GestureState::Ended }));
    EXPECT_EQ(static_cast<int>(screen->states.front()), 1) << "the platform's number for began";
    EXPECT_EQ(screen->sheetsFor, std::vector<std::string> { "192.168.1.21" });
    // The state is back at Possible although the last one the handler saw was Ended.
    EXPECT_EQ(button->gestureRecognizers()[0]->state(), GestureState::Possible) << "ready for the next press";
}

TEST(LongPressGestureRecognizerTest, ViewsWithoutRecognisersIgnoreThePress)
{
    auto plain = std::make_shared<ui::View>();
    // The result is false because no recogniser was there to take the press.
    EXPECT_FALSE(ui::UserInput::longPress(*plain, GestureState::Began));
}
