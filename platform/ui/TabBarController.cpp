/*
 * Links each child to this controller as its parent and loads the selected child's view on demand.
 * App and user selection both run through setSelectedIndex(), which loads the view before telling
 * the renderer; only the user's path goes on to the delegate.
 */
#include "TabBarController.h"

#include "Application.h"

#include "platform/dispatch/MainQueue.h"

#include <cassert>

namespace ui {

TabBarController::TabBarController() : tabBar_(*this) { }

TabBarController::~TabBarController()
{
    // Children may have other owners and outlive this controller, so their links are cleared.
    for (auto& child : children_)
        child->parent_.reset();
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, Animated)
{
    ASSERT_MAIN_QUEUE();
    // Old children are unlinked first so that one kept in the new list passes the no-parent check
    // below. A child listed twice fails it, as its first turn sets the parent.
    for (auto& child : children_)
        child->parent_.reset();
    children_ = std::move(controllers);
    auto self = weak_from_this();
    assert(!self.expired() && "a tab bar controller must be owned by a shared_ptr");
    for (auto& child : children_) {
        assert(child && !child->parent() && !child->presentingViewController());
        child->parent_ = self;
    }
    // With index 2 selected, a new list of two falls back to 0; an empty list also gives 0, and
    // selectedViewController() is then null.
    if (selected_ < 0 || selected_ >= static_cast<int>(children_.size()))
        selected_ = 0;
    loadSelected();
    tabBarChanged();
}

void TabBarController::setSelectedIndex(int index)
{
    ASSERT_MAIN_QUEUE();
    if (index < 0 || index >= static_cast<int>(children_.size()))
        return;
    selected_ = index;
    loadSelected();
    tabBarChanged();
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const
{
    if (selected_ < 0 || selected_ >= static_cast<int>(children_.size()))
        return nullptr;
    return children_[static_cast<std::size_t>(selected_)];
}

bool TabBarController::selectByUser(int index)
{
    if (index < 0 || index >= static_cast<int>(children_.size()))
        return false;
    setSelectedIndex(index);
    // The delegate may be anything; keep what it is told about alive.
    auto selected = children_[static_cast<std::size_t>(index)];
    if (auto delegate = delegate_.lock())
        delegate->didSelect(*this, *selected);
    return true;
}

void TabBarController::viewDidLoad()
{
    // Catches up on a selection made before the view was loaded, which loadSelected() skipped.
    loadSelected();
}

void TabBarController::loadSelected()
{
    // A tab's screen is built the first time it is shown, which needs the tab
    // bar controller itself to be shown.
    if (!isViewLoaded())
        return;
    if (auto selected = selectedViewController())
        selected->view();
}

void TabBarController::tabBarChanged()
{
    ASSERT_MAIN_QUEUE();
    if (auto* renderer = Application::shared().renderer())
        renderer->tabBarChanged(*this);
}

}
