#pragma once

#include "LayoutAnchor.h"
#include "LayoutItem.h"

namespace ui {

// A rectangle that takes part in layout without being drawn. The model has
// only the guides a view or a scroll view provides; the renderer learns which
// one it is from kind() and owningView().
class LayoutGuide final : public LayoutItem {
public:
    enum class Kind {
        SafeArea, // the part of a view not under bars and the window's edges
        ScrollContent, // a scroll view's scrollable content
        ScrollFrame, // a scroll view's visible frame
    };

    // Made by the owning view only.
    LayoutGuide(View& owner, Kind kind) : owner_(&owner), kind_(kind) { }

    Kind kind() const { return kind_; }
    View* owningView() override { return owner_; }

    LayoutYAxisAnchor topAnchor() { return { self(), LayoutAttribute::Top }; }
    LayoutYAxisAnchor bottomAnchor() { return { self(), LayoutAttribute::Bottom }; }
    LayoutXAxisAnchor leadingAnchor() { return { self(), LayoutAttribute::Leading }; }
    LayoutXAxisAnchor trailingAnchor() { return { self(), LayoutAttribute::Trailing }; }
    LayoutDimension widthAnchor() { return { self(), LayoutAttribute::Width }; }
    LayoutDimension heightAnchor() { return { self(), LayoutAttribute::Height }; }
    LayoutXAxisAnchor centerXAnchor() { return { self(), LayoutAttribute::CenterX }; }
    LayoutYAxisAnchor centerYAnchor() { return { self(), LayoutAttribute::CenterY }; }

private:
    friend class View;
    std::weak_ptr<LayoutItem> self() { return weak_from_this(); }
    // The view clears this as it goes, so a guide kept alive elsewhere never
    // points at a dead view.
    void detach() { owner_ = nullptr; }

    View* owner_;
    Kind kind_;
};

}
