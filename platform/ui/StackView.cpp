/*
 * Keeps an ordered list of arranged views beside the subviews of View, plus spacings keyed by view
 * address. Arranging a view makes it a subview too. Leaving goes through forget(), whether by
 * removeArrangedSubview() or the willRemoveSubview() hook, so list and spacings are cleaned
 * together.
 */
#include "StackView.h"

#include <algorithm>

namespace ui {

StackView::StackView(std::vector<std::shared_ptr<View>> arrangedSubviews)
{
    for (auto& view : arrangedSubviews) {
        if (view->superview())
            view->removeFromSuperview();
        // Adopt before the move on the next line, which leaves view null.
        adoptSubview(view);
        arranged_.push_back(std::move(view));
    }
}

void StackView::setAxis(LayoutAxis axis)
{
    axis_ = axis;
    propertyChanged(ViewProperty::StackLayout);
}

void StackView::setSpacing(double spacing)
{
    spacing_ = spacing;
    propertyChanged(ViewProperty::StackLayout);
}

void StackView::setAlignment(StackAlignment alignment)
{
    alignment_ = alignment;
    propertyChanged(ViewProperty::StackLayout);
}

void StackView::addArrangedSubview(std::shared_ptr<View> view)
{
    // Erasing first keeps a view from being listed twice: adding A again to A, B, C gives B, C, A.
    // Its custom spacing survives the move, since only forget() drops that.
    std::erase(arranged_, view);
    arranged_.push_back(view);
    if (view->superview() != this)
        addSubview(view);
    propertyChanged(ViewProperty::ArrangedSubviews);
}

void StackView::removeArrangedSubview(View& view)
{
    if (forget(view))
        propertyChanged(ViewProperty::ArrangedSubviews);
}

void StackView::setCustomSpacing(double spacing, const View& after)
{
    auto it = std::find_if(customSpacings_.begin(), customSpacings_.end(), [&](auto& e) { return e.first == &after; });
    if (it != customSpacings_.end())
        it->second = spacing;
    else
        customSpacings_.emplace_back(&after, spacing);
    propertyChanged(ViewProperty::StackLayout);
}

std::optional<double> StackView::customSpacing(const View& after) const
{
    auto it = std::find_if(customSpacings_.begin(), customSpacings_.end(), [&](auto& e) { return e.first == &after; });
    if (it == customSpacings_.end())
        return std::nullopt;
    return it->second;
}

void StackView::willRemoveSubview(View& view)
{
    if (forget(view))
        propertyChanged(ViewProperty::ArrangedSubviews);
}

// Returns whether the view was arranged, so a plain subview that leaves announces nothing.
bool StackView::forget(const View& view)
{
    std::erase_if(customSpacings_, [&](auto& e) { return e.first == &view; });
    return std::erase_if(arranged_, [&](auto& v) { return v.get() == &view; }) > 0;
}

}
