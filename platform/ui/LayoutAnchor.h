#pragma once

#include "Constraint.h"
#include "LayoutItem.h"

#include <cassert>
#include <memory>

namespace ui {

enum class AnchorAxis { X, Y, Dimension };

// One edge, centre or size of a layout item. Anchors are small values made on
// demand; they refer to their item weakly. Constraints can only join anchors
// of one axis, which the type checks at compile time, and only a dimension
// can equal a constant.
template <AnchorAxis Axis>
class LayoutAnchor {
public:
    LayoutAnchor(std::weak_ptr<LayoutItem> item, LayoutAttribute attribute)
        : item_(std::move(item)), attribute_(attribute)
    {
        assert(!item_.expired() && "layout items must be owned by a shared_ptr");
    }

    // A new, inactive constraint: this anchor = other + constant.
    std::shared_ptr<Constraint> constraintEqualTo(const LayoutAnchor& other, double constant = 0) const
    {
        return std::make_shared<Constraint>(item_, attribute_, other.item_, other.attribute_, constant);
    }

    // A new, inactive constraint: this size = constant.
    std::shared_ptr<Constraint> constraintEqualToConstant(double constant) const
        requires(Axis == AnchorAxis::Dimension)
    {
        return std::make_shared<Constraint>(item_, attribute_, std::weak_ptr<LayoutItem>(),
                                            LayoutAttribute::NotAnAttribute, constant);
    }

    // A new, inactive constraint: this size <= constant.
    std::shared_ptr<Constraint> constraintLessThanOrEqualToConstant(double constant) const
        requires(Axis == AnchorAxis::Dimension)
    {
        return std::make_shared<Constraint>(item_, attribute_, std::weak_ptr<LayoutItem>(),
                                            LayoutAttribute::NotAnAttribute, constant, LayoutRelation::LessThanOrEqual);
    }

    // A new, inactive constraint: this size >= constant.
    std::shared_ptr<Constraint> constraintGreaterThanOrEqualToConstant(double constant) const
        requires(Axis == AnchorAxis::Dimension)
    {
        return std::make_shared<Constraint>(item_, attribute_, std::weak_ptr<LayoutItem>(),
                                            LayoutAttribute::NotAnAttribute, constant,
                                            LayoutRelation::GreaterThanOrEqual);
    }

    std::shared_ptr<LayoutItem> item() const { return item_.lock(); }
    LayoutAttribute attribute() const { return attribute_; }

private:
    std::weak_ptr<LayoutItem> item_;
    LayoutAttribute attribute_;
};

using LayoutXAxisAnchor = LayoutAnchor<AnchorAxis::X>;
using LayoutYAxisAnchor = LayoutAnchor<AnchorAxis::Y>;
using LayoutDimension = LayoutAnchor<AnchorAxis::Dimension>;

}
