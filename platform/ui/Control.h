#pragma once

#include "View.h"
#include "WeakTarget.h"

#include <functional>
#include <utility>
#include <vector>

namespace ui {

enum class ControlEvent { TouchUpInside, ValueChanged };

// The states a segmented control's titles are styled for.
enum class ControlState { Normal, Selected };

enum class ContentHorizontalAlignment { Center, Left };

// A view that reports what the user does with it as events. The control owns
// its actions; an action that needs its screen holds it weakly (addTarget does
// that for a member function).
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    // Runs on the main queue at each event, after the actions added earlier.
    void addAction(ControlEvent event, Action action);
    void addAction(ControlEvent event, std::function<void()> action);
    template <typename T, typename... Args>
    void addTarget(T* target, void (T::*action)(Args...), ControlEvent event)
    {
        addAction(event, weakTarget<Control>(target, action));
    }
    // How many actions an event has; a control fresh from a factory has none.
    std::size_t actionCount(ControlEvent event) const;

    // Runs the event's actions now, on the main queue. User input reaches
    // controls through UserInput, which calls this.
    void sendActions(ControlEvent event);

    ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment alignment);

private:
    std::vector<std::pair<ControlEvent, Action>> actions_;
    ContentHorizontalAlignment horizontalAlignment_ = ContentHorizontalAlignment::Center;
};

}
