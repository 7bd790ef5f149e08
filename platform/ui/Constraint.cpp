/*
 * Switches layout rules on and off in batches. Activation flags each inactive constraint, installs
 * it on the view that owns its first item and collects it; deactivation reverses this. Both skip
 * constraints already in the wanted state and tell the renderer once, after the whole batch is
 * done, or not at all when nothing changed.
 */
#include "Constraint.h"

#include "Application.h"
#include "View.h"

#include "platform/dispatch/MainQueue.h"

#include <cassert>
#include <utility>

namespace ui {

Constraint::Constraint(std::weak_ptr<LayoutItem> firstItem, LayoutAttribute firstAttribute,
                       std::weak_ptr<LayoutItem> secondItem, LayoutAttribute secondAttribute, double constant,
                       LayoutRelation relation)
    : firstItem_(std::move(firstItem))
    , firstAttribute_(firstAttribute)
    , secondItem_(std::move(secondItem))
    , secondAttribute_(secondAttribute)
    , constant_(constant)
    , relation_(relation)
{
}

void Constraint::setPriority(LayoutPriority priority)
{
    // Nothing here reports a new priority to the renderer, so it has to be settled before
    // activation.
    assert(!active_ && "the priority of an active constraint cannot change");
    priority_ = priority;
}

Constraint::~Constraint() = default;

void Constraint::activate(const std::vector<std::shared_ptr<Constraint>>& constraints)
{
    ASSERT_MAIN_QUEUE();
    std::vector<std::shared_ptr<Constraint>> changed;
    for (auto& constraint : constraints) {
        if (constraint->active_)
            continue;
        auto first = constraint->firstItem();
        View* owner = first ? first->owningView() : nullptr;
        // An item that is already gone cannot be laid out; the constraint
        // stays inactive rather than dangling.
        if (!owner)
            continue;
        // Set inside the loop, so a constraint listed twice in one batch is installed and reported
        // once.
        constraint->active_ = true;
        owner->install(constraint);
        changed.push_back(constraint);
    }
    if (changed.empty())
        return;
    if (auto* renderer = Application::shared().renderer())
        renderer->constraintsActivated(changed);
}

void Constraint::deactivate(const std::vector<std::shared_ptr<Constraint>>& constraints)
{
    ASSERT_MAIN_QUEUE();
    std::vector<std::shared_ptr<Constraint>> changed;
    for (auto& constraint : constraints) {
        if (!constraint->active_)
            continue;
        constraint->active_ = false;
        // The pointer is cleared before the view lets go; the caller's vector still holds the
        // constraint during the call.
        if (View* owner = std::exchange(constraint->installedOn_, nullptr))
            owner->uninstall(*constraint);
        changed.push_back(constraint);
    }
    if (changed.empty())
        return;
    if (auto* renderer = Application::shared().renderer())
        renderer->constraintsDeactivated(changed);
}

void Constraint::setActive(bool active)
{
    // Throws std::bad_weak_ptr unless a shared_ptr already owns this constraint.
    auto self = shared_from_this();
    if (active)
        activate({ self });
    else
        deactivate({ self });
}

}
