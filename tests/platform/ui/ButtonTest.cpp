/*
 * Checks what a button runs when UserInput simulates a tap. One test adds closures for two events
 * and records the order in which they run; the other connects member functions of a screen and
 * then lets the screen go.
 */
#include "platform/ui/Button.h"
#include "platform/ui/UserInput.h"
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

using ui::Button;
using ui::ControlEvent;

namespace {

class Screen : public ui::ViewController {
public:
    std::shared_ptr<Button> button = std::make_shared<Button>();
    int plainTaps = 0;
    Button* sender = nullptr;

    void connect()
    {
        // Both handler shapes are connected for the same event: one without arguments and one that
        // receives the button.
        button->addTarget(this, &Screen::tapped, ControlEvent::TouchUpInside);
        button->addTarget(this, &Screen::tappedWithSender, ControlEvent::TouchUpInside);
    }
    void tapped() { ++plainTaps; }
    void tappedWithSender(Button& from) { sender = &from; }
};

}

TEST(ButtonTest, TapRunsTheTouchUpInsideActionsInOrderAndOnlyThem)
{
    Button button;
    std::vector<std::string> ran;
    button.addAction(ControlEvent::TouchUpInside, [&] { ran.push_back("first"); });
    button.addAction(ControlEvent::ValueChanged, [&] { ran.push_back("value"); });
    button.addAction(ControlEvent::TouchUpInside, [&](ui::Control& sender) {
        ran.push_back(&sender == &button ? "second with sender" : "wrong sender");
    });
    // Three actions were added, but the count is per event, so the ValueChanged one is left out.
    EXPECT_EQ(button.actionCount(ControlEvent::TouchUpInside), 2u);
    EXPECT_TRUE(ui::UserInput::tap(button));
    EXPECT_EQ(ran, (std::vector<std::string> { "first", "second with sender" }));
}

TEST(ButtonTest, TargetsAreHeldWeaklyAndGetTheirSender)
{
    auto screen = std::make_shared<Screen>();
    screen->connect();
    // A reference of its own keeps the button alive after the screen, which owns it, is released.
    auto button = screen->button;
    ASSERT_TRUE(ui::UserInput::tap(*button));
    EXPECT_EQ(screen->plainTaps, 1);
    EXPECT_EQ(screen->sender, button.get());

    std::weak_ptr<Screen> weakScreen = screen;
    screen.reset();
    EXPECT_TRUE(weakScreen.expired()) << "the button does not keep its screen alive";
    EXPECT_TRUE(ui::UserInput::tap(*button)) << "tapping a button whose screen is gone is harmless";
}
