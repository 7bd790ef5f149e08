#include "Control.h"

#include "platform/dispatch/MainQueue.h"

#include <algorithm>

namespace ui {

void Control::addAction(ControlEvent event, Action action)
{
    actions_.emplace_back(event, std::move(action));
}

void Control::addAction(ControlEvent event, std::function<void()> action)
{
    addAction(event, [action = std::move(action)](Control&) { action(); });
}

std::size_t Control::actionCount(ControlEvent event) const
{
    return static_cast<std::size_t>(
        std::count_if(actions_.begin(), actions_.end(), [event](auto& entry) { return entry.first == event; }));
}

void Control::sendActions(ControlEvent event)
{
    ASSERT_MAIN_QUEUE();
    // An action may take this control out of the tree (the robot list is
    // rebuilt from one): keep it alive, and run the actions present now.
    auto self = weak_from_this().lock();
    auto actions = actions_;
    for (auto& [actionEvent, action] : actions) {
        if (actionEvent == event)
            action(*this);
    }
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment alignment)
{
    horizontalAlignment_ = alignment;
    propertyChanged(ViewProperty::ContentHorizontalAlignment);
}

}
