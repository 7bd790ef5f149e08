#pragma once

// A layout checked constraint by constraint, as a table of cases.

#include "platform/ui/Constraint.h"
#include "platform/ui/LayoutItem.h"

#include <span>

namespace ui {
class View;
}

namespace test {

// One relation a layout must hold: first.attribute (relation)
// second.secondAttribute + constant; no second for a constant size.
struct ExpectedConstraint {
    ui::View* first;
    ui::LayoutAttribute attribute;
    ui::LayoutItem* second;
    ui::LayoutAttribute secondAttribute;
    double constant;
    ui::LayoutRelation relation = ui::LayoutRelation::Equal;
};

// Expects each relation to be held by exactly one active constraint of its
// first view.
void expectConstraints(std::span<const ExpectedConstraint> expected);

}
