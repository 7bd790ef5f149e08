/*
 * Checks view layouts by counting, for each table row, the active constraints that match it in
 * every field.
 */
#include "ExpectedConstraint.h"

#include "platform/ui/View.h"

#include <gtest/gtest.h>

namespace test {

void expectConstraints(std::span<const ExpectedConstraint> expected)
{
    for (const auto& e : expected) {
        int found = 0;
        for (const auto& c : e.first->constraints()) {
            if (c->isActive() && c->firstAttribute() == e.attribute && c->secondItem().get() == e.second
                && c->secondAttribute() == e.secondAttribute && c->constant() == e.constant
                && c->relation() == e.relation)
                ++found;
        }
        // A missing or inactive relation gives 0, a doubled one 2; the rows after it are still
        // checked.
        EXPECT_EQ(found, 1) << "attribute " << static_cast<int>(e.attribute) << ", constant " << e.constant;
    }
}

}
