/*
 * Keeps the view tree and passes its changes to the renderer, when there is one. Ownership runs
 * downwards through vectors of shared_ptr, while the pointers back up are plain, so each path that
 * ends a link must clear them: detaching, removing a recogniser and the destructor. Property
 * setters store the value first and then call propertyChanged(), so the renderer reads the new
 * state.
 */
#include "View.h"

#include "Application.h"
#include "Constraint.h"
#include "GestureRecognizer.h"

#include "platform/dispatch/MainQueue.h"

#include <algorithm>
#include <cassert>

namespace ui {

View::View() : View(layoutPriorityDefaultLow) { }

View::View(LayoutPriority huggingPriority)
    : layer_(*this)
    , horizontalHugging_(huggingPriority)
    , verticalHugging_(huggingPriority)
{
}

View::~View()
{
    // Subviews may be kept alive elsewhere; they must not point back here.
    for (auto& subview : subviews_)
        subview->superview_ = nullptr;
    for (auto& recognizer : gestureRecognizers_)
        recognizer->setView(nullptr);
    for (auto& guide : guides_)
        guide->detach();
    // A constraint held elsewhere outlives this view, so it becomes inactive and forgets the view
    // instead of keeping a dangling pointer.
    for (auto& constraint : constraints_) {
        constraint->active_ = false;
        constraint->installedOn_ = nullptr;
    }
}

void View::addSubview(std::shared_ptr<View> view)
{
    ASSERT_MAIN_QUEUE();
    // Adding an ancestor would make a ring of shared_ptrs that is never freed and an endless walk
    // in isDescendantOf().
    assert(view && view.get() != this && !isDescendantOf(*view));
    if (view->superview_ == this) {
        // Already here: only bring it to the top.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        // Moves the view last and keeps the order of the others: B in A, B, C, D gives A, C, D, B.
        // It never leaves the parent, so willRemoveSubview() isn't called.
        std::rotate(it, it + 1, subviews_.end());
    } else {
        // Detaching comes first because it finds the old parent through superview_. The parameter
        // keeps the view alive meanwhile, and the renderer hears of both parents.
        view->detachFromSuperview();
        view->superview_ = this;
        subviews_.push_back(view);
    }
    if (auto* renderer = Application::shared().renderer())
        renderer->subviewsChanged(*this);
}

void View::removeFromSuperview()
{
    ASSERT_MAIN_QUEUE();
    detachFromSuperview();
}

void View::detachFromSuperview()
{
    View* parent = superview_;
    if (!parent)
        return;
    // The hook runs before the search below, so an override still finds the view among the
    // subviews, and the iterator is taken only afterwards.
    parent->willRemoveSubview(*this);
    auto& siblings = parent->subviews_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& v) { return v.get() == this; });
    assert(it != siblings.end());
    // The superview may have been the only owner: this view lives until the
    // end of this function, and nothing after it touches the view.
    auto keep = std::move(*it);
    siblings.erase(it);
    superview_ = nullptr;
    if (auto* renderer = Application::shared().renderer())
        renderer->subviewsChanged(*parent);
}

void View::adoptSubview(std::shared_ptr<View> view)
{
    // Nothing detaches the view here, so it must come without a superview; otherwise two parents
    // would own it.
    assert(view && view.get() != this && !isDescendantOf(*view) && !view->superview_);
    view->superview_ = this;
    subviews_.push_back(std::move(view));
}

bool View::isDescendantOf(const View& view) const
{
    // The walk starts at this view itself, so a view counts as its own descendant.
    for (const View* v = this; v; v = v->superview_) {
        if (v == &view)
            return true;
    }
    return false;
}

// Like the other setters here, it doesn't compare with the old value: setting the same one again
// still tells the renderer.
void View::setHidden(bool hidden)
{
    hidden_ = hidden;
    propertyChanged(ViewProperty::Hidden);
}

void View::setBackgroundColor(std::optional<Color> color)
{
    backgroundColor_ = color;
    propertyChanged(ViewProperty::BackgroundColor);
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool translates)
{
    translatesAutoresizingMask_ = translates;
    propertyChanged(ViewProperty::AutoresizingMask);
}

void View::setAccessibilityIdentifier(std::optional<std::string> identifier)
{
    accessibilityIdentifier_ = std::move(identifier);
    propertyChanged(ViewProperty::AccessibilityIdentifier);
}

void View::setAccessibilityHint(std::optional<std::string> hint)
{
    accessibilityHint_ = std::move(hint);
    propertyChanged(ViewProperty::AccessibilityHint);
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer)
{
    assert(recognizer);
    // A recogniser has one view at a time. Adding it again to the same view moves it to the end of
    // the list and makes no duplicate.
    if (auto* old = recognizer->view())
        old->removeGestureRecognizer(*recognizer);
    recognizer->setView(this);
    gestureRecognizers_.push_back(std::move(recognizer));
    propertyChanged(ViewProperty::GestureRecognizers);
}

void View::removeGestureRecognizer(GestureRecognizer& recognizer)
{
    auto it = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                           [&](auto& r) { return r.get() == &recognizer; });
    if (it == gestureRecognizers_.end())
        return;
    // The view is cleared before the erase, which may destroy the recogniser if the list was its
    // last owner.
    recognizer.setView(nullptr);
    gestureRecognizers_.erase(it);
    propertyChanged(ViewProperty::GestureRecognizers);
}

LayoutGuide& View::safeAreaLayoutGuide()
{
    // The plain pointer stays valid because guides_ owns the guide, and growth of that vector
    // moves only the shared_ptrs.
    if (!safeArea_)
        safeArea_ = makeLayoutGuide(LayoutGuide::Kind::SafeArea).get();
    return *safeArea_;
}

std::shared_ptr<LayoutGuide> View::makeLayoutGuide(LayoutGuide::Kind kind)
{
    auto guide = std::make_shared<LayoutGuide>(*this, kind);
    guides_.push_back(guide);
    return guide;
}

LayoutPriority View::contentHuggingPriority(LayoutAxis axis) const
{
    return axis == LayoutAxis::Horizontal ? horizontalHugging_ : verticalHugging_;
}

void View::setContentHuggingPriority(LayoutPriority priority, LayoutAxis axis)
{
    (axis == LayoutAxis::Horizontal ? horizontalHugging_ : verticalHugging_) = priority;
    propertyChanged(ViewProperty::ContentHugging);
}

void View::propertyChanged(ViewProperty property)
{
    ASSERT_MAIN_QUEUE();
    if (auto* renderer = Application::shared().renderer())
        renderer->viewChanged(*this, property);
}

void View::install(std::shared_ptr<Constraint> constraint)
{
    constraint->installedOn_ = this;
    constraints_.push_back(std::move(constraint));
}

void View::uninstall(const Constraint& constraint)
{
    // Erasing may drop the last owner, so the caller must hold its own if it uses the constraint
    // afterwards.
    std::erase_if(constraints_, [&](auto& c) { return c.get() == &constraint; });
}

}
