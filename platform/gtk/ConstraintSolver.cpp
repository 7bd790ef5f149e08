/*
 * Solves layout constraints by filling in values step by step rather than as one system. Each view
 * becomes an item with start, end, centre and size per axis, and constraints become equations that
 * pass values between items. The horizontal axis goes first, as heights can depend on widths.
 * Required equations spread what is known; when they stall, assume() supplies one more value and
 * they spread again. A value once set is never changed, so the order of these steps decides which
 * of two conflicting constraints holds.
 */
#include "ConstraintSolver.h"

#include "platform/ui/Constraint.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace gtkui {

namespace {

using ui::LayoutAttribute;
using ui::LayoutAxis;

// The four quantities of an item along one axis; any two give the others.
enum Quantity { Min, Max, Center, Size };

// Indices into the per-axis arrays of Item; split() gives -1 for an attribute without an axis.
constexpr int horizontal = 0;
constexpr int vertical = 1;

// What is known of one item, with an empty optional for what is not known yet. Positions are in
// the root's coordinates, not the parent's, so an equation can link views at different depths
// directly.
struct Item {
    ui::View* view = nullptr; // null for the scroll content and frame guides
    int parent = -1; // the item whose origin the frame is relative to
    std::array<std::array<std::optional<double>, 4>, 2> values;
    // The smallest and largest size along each axis, when constraints bound
    // it.
    std::array<std::optional<double>, 2> minimumSize;
    std::array<std::optional<double>, 2> maximumSize;
};

// Reads as first = second + constant along one axis. A trailing edge 16 inside the root's has
// second 0, both quantities Max and constant -16.
struct Equation {
    int axis;
    int first;
    Quantity firstQuantity;
    int second; // -1: first = constant
    Quantity secondQuantity;
    double constant;
    ui::LayoutPriority priority;
};

// Leading is the smaller x and Trailing the larger, whatever the text direction.
std::pair<int, Quantity> split(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::Leading:
        return { horizontal, Min };
    case LayoutAttribute::Trailing:
        return { horizontal, Max };
    case LayoutAttribute::CenterX:
        return { horizontal, Center };
    case LayoutAttribute::Width:
        return { horizontal, Size };
    case LayoutAttribute::Top:
        return { vertical, Min };
    case LayoutAttribute::Bottom:
        return { vertical, Max };
    case LayoutAttribute::CenterY:
        return { vertical, Center };
    case LayoutAttribute::Height:
        return { vertical, Size };
    case LayoutAttribute::NotAnAttribute:
        break;
    }
    return { -1, Min };
}

// Used for one solve, during which the problem and hooks must stay alive. Items are addressed by
// index, and items_ stops growing before solving starts, so the references value() returns stay
// valid.
class Solver {
public:
    Solver(const ConstraintSolver::Problem& problem, const ConstraintSolver::Hooks& hooks)
        : problem_(problem), hooks_(hooks), scroll_(problem.kind == ConstraintSolver::Kind::ScrollContent)
    {
        // Item 0 is the root (or the scroll content), item 1 the viewport
        // of a scroll view; members follow in tree order.
        Item root;
        root.values[horizontal][Min] = 0;
        root.values[vertical][Min] = 0;
        // A plain root takes the size the caller gives, if any. Scroll content gets none here: the
        // given size goes to the viewport item, and the content's own has to come out of the
        // equations.
        if (!scroll_) {
            root.values[horizontal][Size] = problem.width;
            root.values[vertical][Size] = problem.height;
        }
        items_.push_back(root);
        if (scroll_) {
            Item frame;
            frame.values[horizontal][Min] = 0;
            frame.values[vertical][Min] = 0;
            frame.values[horizontal][Size] = problem.width;
            frame.values[vertical][Size] = problem.height;
            items_.push_back(frame);
        }
        firstMember_ = static_cast<int>(items_.size());
        // All members need an index before equations are collected, since a constraint may name a
        // view later in the tree.
        addMembers(*problem.root, 0);
        collectEquations(*problem.root);
        for (int i = firstMember_; i < static_cast<int>(items_.size()); ++i)
            collectEquations(*items_[i].view);
        // Optional equations are tried strongest first.
        std::stable_sort(equations_.begin(), equations_.end(),
                         [](const Equation& a, const Equation& b) { return a.priority > b.priority; });
    }

    ConstraintSolver::Solution solve()
    {
        solveAxis(horizontal);
        solveAxis(vertical);

        ConstraintSolver::Solution solution;
        // A negative size becomes 0, and the rounding lets a caller convert to int without losing
        // a fraction.
        solution.width = std::max(0.0, std::round(*items_[0].values[horizontal][Size]));
        solution.height = std::max(0.0, std::round(*items_[0].values[vertical][Size]));
        for (int i = firstMember_; i < static_cast<int>(items_.size()); ++i) {
            auto [x, width] = edges(i, horizontal);
            auto [y, height] = edges(i, vertical);
            auto [parentX, parentWidth] = edges(items_[i].parent, horizontal);
            auto [parentY, parentHeight] = edges(items_[i].parent, vertical);
            // Frames are relative to the superview: a child starting at 50 in a parent starting at
            // 20 gets x 30.
            solution.frames.emplace_back(items_[i].view, ui::Rect { x - parentX, y - parentY, width, height });
        }
        return solution;
    }

private:
    // Goes depth first, so a parent comes before its children. A view the hook does not report as
    // placing its subviews stays a leaf, and what lies below it is not part of this solve.
    void addMembers(ui::View& view, int parent)
    {
        for (auto& subview : view.subviews()) {
            Item item;
            item.view = subview.get();
            item.parent = parent;
            items_.push_back(item);
            int index = static_cast<int>(items_.size()) - 1;
            indexOf_[subview.get()] = index;
            if (hooks_.placesSubviews && hooks_.placesSubviews(*subview))
                addMembers(*subview, index);
        }
    }

    // Gives -1 for a view outside this domain, and the constraint naming it is then dropped. In a
    // scroll solve the root view stands for its content, item 0.
    int resolveView(ui::View* view) const
    {
        if (!view)
            return -1;
        if (view == problem_.root)
            return 0;
        auto it = indexOf_.find(view);
        return it == indexOf_.end() ? -1 : it->second;
    }

    int resolve(ui::LayoutItem& item) const
    {
        auto* guide = dynamic_cast<ui::LayoutGuide*>(&item);
        if (!guide)
            return resolveView(item.owningView());
        ui::View* owner = guide->owningView();
        switch (guide->kind()) {
        // The safe area counts as its owner's full bounds, with no inset.
        case ui::LayoutGuide::Kind::SafeArea:
            return resolveView(owner);
        case ui::LayoutGuide::Kind::ScrollContent:
            // A content guide has a meaning only while its own scroll view is being solved; that
            // of a nested scroll view gives -1.
            return scroll_ && owner == problem_.root ? 0 : -1;
        case ui::LayoutGuide::Kind::ScrollFrame:
            // Seen from outside, a scroll view's frame guide is its frame.
            if (scroll_ && owner == problem_.root)
                return 1;
            return owner == problem_.root ? -1 : resolveView(owner);
        }
        return -1;
    }

    void collectEquations(ui::View& view)
    {
        for (auto& constraint : view.constraints()) {
            auto first = constraint->firstItem();
            if (!first)
                continue;
            auto [axis, firstQuantity] = split(constraint->firstAttribute());
            if (axis < 0)
                continue;
            int firstIndex = resolve(*first);
            if (firstIndex < 0)
                continue;
            const auto priority = constraint->priority();
            // An inequality counts only as a constant bound on a size, which bounded() applies
            // later. Others, such as one edge at most another, add no equation.
            if (constraint->relation() != ui::LayoutRelation::Equal) {
                if (firstQuantity == Size && !constraint->hasSecondItem()) {
                    auto& item = items_[static_cast<std::size_t>(firstIndex)];
                    auto& bounds = constraint->relation() == ui::LayoutRelation::LessThanOrEqual ? item.maximumSize
                                                                                                : item.minimumSize;
                    bounds[static_cast<std::size_t>(axis)] = constraint->constant();
                }
                continue;
            }
            if (!constraint->hasSecondItem()) {
                // The root's own size is given by whatever places the domain.
                if (first.get() == static_cast<ui::LayoutItem*>(problem_.root))
                    continue;
                // Min only fills the place of the second quantity, which apply() does not read
                // when the index is -1.
                equations_.push_back({ axis, firstIndex, firstQuantity, -1, Min, constraint->constant(), priority });
                continue;
            }
            auto second = constraint->secondItem();
            if (!second)
                continue;
            auto [secondAxis, secondQuantity] = split(constraint->secondAttribute());
            int secondIndex = resolve(*second);
            // The axis test also turns away a second attribute that has no axis, since axis is 0
            // or 1 by now.
            if (secondIndex < 0 || secondAxis != axis)
                continue;
            equations_.push_back(
                { axis, firstIndex, firstQuantity, secondIndex, secondQuantity, constraint->constant(), priority });
        }
    }

    std::optional<double>& value(int item, int axis, Quantity quantity)
    {
        return items_[static_cast<std::size_t>(item)].values[static_cast<std::size_t>(axis)][quantity];
    }

    // Writes once: the first value to arrive stays, and a later or non-finite one is ignored. The
    // result says whether something new was learnt; as slots only go from empty to filled, the
    // loops driven by it must end.
    bool assign(std::optional<double>& slot, double value)
    {
        if (slot || !std::isfinite(value))
            return false;
        slot = value;
        return true;
    }

    // Fills in what the item's known quantities imply.
    bool derive(int item, int axis)
    {
        auto& v = items_[static_cast<std::size_t>(item)].values[static_cast<std::size_t>(axis)];
        bool changed = false;
        // Repeats until a pass adds nothing, as one result can feed a rule further up: centre 50
        // and start 20 give size 60, and the next pass gives end 80.
        for (bool again = true; again;) {
            again = false;
            if (v[Min] && v[Size])
                again |= assign(v[Max], *v[Min] + *v[Size]);
            if (v[Max] && v[Size])
                again |= assign(v[Min], *v[Max] - *v[Size]);
            if (v[Min] && v[Max])
                again |= assign(v[Size], *v[Max] - *v[Min]);
            if (v[Center] && v[Size])
                again |= assign(v[Min], *v[Center] - *v[Size] / 2);
            if (v[Center] && v[Min])
                again |= assign(v[Size], 2 * (*v[Center] - *v[Min]));
            if (v[Center] && v[Max])
                again |= assign(v[Size], 2 * (*v[Max] - *v[Center]));
            if (v[Min] && v[Size])
                again |= assign(v[Center], *v[Min] + *v[Size] / 2);
            changed |= again;
        }
        return changed;
    }

    // A size within its item's bounds; other quantities as they are.
    double bounded(int item, int axis, Quantity quantity, double value) const
    {
        if (quantity != Size)
            return value;
        const auto& bounds = items_[static_cast<std::size_t>(item)];
        // The minimum is applied last, so it wins over a smaller maximum: 90 with maximum 100 and
        // minimum 120 gives 120.
        if (const auto& maximum = bounds.maximumSize[static_cast<std::size_t>(axis)])
            value = std::min(value, *maximum);
        if (const auto& minimum = bounds.minimumSize[static_cast<std::size_t>(axis)])
            value = std::max(value, *minimum);
        return value;
    }

    // Fills in the unknown side of the equation when the other is known; an
    // optional equation keeps a size within its bounds.
    bool apply(const Equation& equation)
    {
        const int axis = equation.axis;
        const bool required = equation.priority >= ui::layoutPriorityRequired;
        auto& first = value(equation.first, axis, equation.firstQuantity);
        // A required equation may go past the bounds, while an optional width of 200 with a
        // maximum of 150 gives 150.
        auto put = [&](std::optional<double>& slot, int item, Quantity quantity, double value) {
            return assign(slot, required ? value : bounded(item, axis, quantity, value));
        };
        if (equation.second < 0)
            return put(first, equation.first, equation.firstQuantity, equation.constant);
        auto& second = value(equation.second, axis, equation.secondQuantity);
        // Works in both directions: with constant -16, a known first of 304 gives a second of 320.
        // When both sides are known, or neither is, there is nothing to add.
        if (first && !second)
            return put(second, equation.second, equation.secondQuantity, *first - equation.constant);
        if (!first && second)
            return put(first, equation.first, equation.firstQuantity, *second + equation.constant);
        return false;
    }

    // Runs the required equations until they add nothing. Optional ones wait for assume(), so that
    // a weaker wish does not fill a slot before the requirements have had their turn.
    void propagate(int axis)
    {
        for (bool changed = true; changed;) {
            changed = false;
            for (int i = 0; i < static_cast<int>(items_.size()); ++i)
                changed |= derive(i, axis);
            for (auto& equation : equations_) {
                if (equation.axis == axis && equation.priority >= ui::layoutPriorityRequired)
                    changed |= apply(equation);
            }
        }
    }

    // Start and size are enough, since edges() reads nothing else.
    bool complete(int axis)
    {
        for (auto& item : items_) {
            if (!item.values[static_cast<std::size_t>(axis)][Min] || !item.values[static_cast<std::size_t>(axis)][Size])
                return false;
        }
        return true;
    }

    // One assumption when the equations say no more; false when none is left.
    bool assume(int axis)
    {
        // The steps go from the most to the least specific. A success returns at once, so that
        // solveAxis() can spread the new value before anything weaker is tried.
        const int count = static_cast<int>(items_.size());
        const auto layoutAxis = axis == horizontal ? LayoutAxis::Horizontal : LayoutAxis::Vertical;
        // The strongest optional equation that says something new holds.
        for (auto& equation : equations_) {
            if (equation.axis == axis && equation.priority < ui::layoutPriorityRequired && apply(equation))
                return true;
        }
        // A view with a natural size takes it, within its bounds.
        for (int i = firstMember_; i < count; ++i) {
            if (value(i, axis, Size) || !hooks_.naturalSize)
                continue;
            // -1 tells the hook that no width is known. On the vertical axis the width found by
            // the horizontal pass is given instead, so that wrapped text can report its height.
            double across = -1;
            if (auto width = value(i, horizontal, Size); axis == vertical && width)
                across = *width;
            if (auto natural = hooks_.naturalSize(*items_[static_cast<std::size_t>(i)].view, layoutAxis, across))
                return assign(value(i, axis, Size), bounded(i, axis, Size, *natural));
        }
        // A sized view that nothing places sits at its superview's origin.
        for (int i = firstMember_; i < count; ++i) {
            if (!value(i, axis, Size) || value(i, axis, Min) || value(i, axis, Max) || value(i, axis, Center))
                continue;
            // Waits while the superview's own start is unknown; a later step or round may supply
            // it.
            if (auto origin = value(items_[static_cast<std::size_t>(i)].parent, axis, Min))
                return assign(value(i, axis, Min), *origin);
        }
        // Views without a natural size have none.
        for (int i = firstMember_; i < count; ++i) {
            // One view at a time, because a size of 0 can be what an equation needs to size or
            // place another view.
            if (!value(i, axis, Size))
                return assign(value(i, axis, Size), 0);
        }
        // A root (or content) that nothing sizes is empty.
        if (!value(0, axis, Size))
            return assign(value(0, axis, Size), 0);
        // Last resort: an item still without a start goes to the root's origin.
        for (int i = 0; i < count; ++i) {
            if (!value(i, axis, Min))
                return assign(value(i, axis, Min), 0);
        }
        return false;
    }

    void solveAxis(int axis)
    {
        propagate(axis);
        while (!complete(axis) && assume(axis))
            propagate(axis);
    }

    // Rounded start and length, so neighbours share their edge exactly.
    std::pair<double, double> edges(int item, int axis)
    {
        // Rounds both edges, not the length: neighbours from 0 to 33.4 and 33.4 to 66.8 become 0
        // to 33 and 33 to 67, with lengths 33 and 34 and no gap.
        double start = std::round(value(item, axis, Min).value_or(0));
        double end = std::round(value(item, axis, Min).value_or(0) + value(item, axis, Size).value_or(0));
        return { start, std::max(0.0, end - start) };
    }

    const ConstraintSolver::Problem& problem_;
    const ConstraintSolver::Hooks& hooks_;
    bool scroll_;
    std::vector<Item> items_;
    // Index of the first real view: 1 after a plain root, 2 when the viewport item stands between.
    int firstMember_ = 1;
    std::unordered_map<ui::View*, int> indexOf_;
    std::vector<Equation> equations_;
};

}

ConstraintSolver::Solution ConstraintSolver::solve(const Problem& problem, const Hooks& hooks)
{
    if (!problem.root)
        return {};
    return Solver(problem, hooks).solve();
}

}
