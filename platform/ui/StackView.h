#pragma once

#include "View.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ui {

// Across the axis: stretch the arranged views (Fill) or centre them.
enum class StackAlignment { Fill, Center };

// Lays out its arranged subviews in a row or a column; the renderer does the
// arithmetic. Along the axis each view gets its natural length; the one that
// hugs its content least takes what is left over. Arranged subviews are also subviews. Taking one out of the tree
// (removeFromSuperview) also takes it out of the arrangement.
class StackView : public View {
public:
    StackView() = default;
    // The views are arranged in the given order.
    explicit StackView(std::vector<std::shared_ptr<View>> arrangedSubviews);

    LayoutAxis axis() const { return axis_; }
    void setAxis(LayoutAxis axis);

    // Points between neighbours.
    double spacing() const { return spacing_; }
    void setSpacing(double spacing);

    StackAlignment alignment() const { return alignment_; }
    void setAlignment(StackAlignment alignment);

    const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }
    // Appends the view (moving it to the end if already arranged) and makes it
    // a subview if it is not.
    void addArrangedSubview(std::shared_ptr<View> view);
    // The view stays a subview, out of the arrangement.
    void removeArrangedSubview(View& view);

    // The space after one arranged view, instead of spacing(). Forgotten
    // when the view leaves the arrangement.
    void setCustomSpacing(double spacing, const View& after);
    std::optional<double> customSpacing(const View& after) const;

protected:
    void willRemoveSubview(View& view) override;

private:
    bool forget(const View& view);

    LayoutAxis axis_ = LayoutAxis::Horizontal;
    double spacing_ = 0;
    StackAlignment alignment_ = StackAlignment::Fill;
    std::vector<std::shared_ptr<View>> arranged_;
    std::vector<std::pair<const View*, double>> customSpacings_;
};

}
