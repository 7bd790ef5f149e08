#pragma once

#include "LayoutItem.h"
#include "Peer.h"

#include <memory>
#include <utility>
#include <vector>

namespace ui {

// How a constraint's first side relates to its second.
enum class LayoutRelation { Equal, LessThanOrEqual, GreaterThanOrEqual };

// One layout rule: first.attribute = second.attribute + constant, or
// first.attribute = constant when there is no second item; a size can also
// be at most or at least a constant. A rule below the required priority gives way to the
// required ones (a column as wide as the window, but no wider than a line
// reads well).
//
// A constraint refers to its items weakly. Activating it stores it in the
// constraints() of the first item's view, which keeps it alive as long as that
// view; a constraint whose item has gone is simply ignored by layout.
class Constraint : public std::enable_shared_from_this<Constraint> {
public:
    // Made by LayoutAnchor with std::make_shared; app code asks an anchor for
    // a constraint.
    Constraint(std::weak_ptr<LayoutItem> firstItem, LayoutAttribute firstAttribute,
               std::weak_ptr<LayoutItem> secondItem, LayoutAttribute secondAttribute, double constant,
               LayoutRelation relation = LayoutRelation::Equal);
    ~Constraint();

    Constraint(const Constraint&) = delete;
    Constraint& operator=(const Constraint&) = delete;

    // Activates all of them at once; the renderer hears of the batch as one
    // change. Main queue only.
    static void activate(const std::vector<std::shared_ptr<Constraint>>& constraints);
    static void deactivate(const std::vector<std::shared_ptr<Constraint>>& constraints);

    bool isActive() const { return active_; }
    // The same as activating or deactivating it alone.
    void setActive(bool active);

    std::shared_ptr<LayoutItem> firstItem() const { return firstItem_.lock(); }
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    // Empty for a constant size.
    std::shared_ptr<LayoutItem> secondItem() const { return secondItem_.lock(); }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    bool hasSecondItem() const { return secondAttribute_ != LayoutAttribute::NotAnAttribute; }
    double constant() const { return constant_; }
    LayoutRelation relation() const { return relation_; }
    LayoutPriority priority() const { return priority_; }
    // Before the constraint is activated.
    void setPriority(LayoutPriority priority);

    Peer* peer() const { return peer_.get(); }
    void setPeer(std::unique_ptr<Peer> peer) { peer_ = std::move(peer); }

private:
    std::weak_ptr<LayoutItem> firstItem_;
    LayoutAttribute firstAttribute_;
    std::weak_ptr<LayoutItem> secondItem_;
    LayoutAttribute secondAttribute_;
    double constant_;
    LayoutRelation relation_;
    LayoutPriority priority_ = layoutPriorityRequired;
    bool active_ = false;
    // The view whose constraints() holds this one while active.
    View* installedOn_ = nullptr;
    std::unique_ptr<Peer> peer_;

    friend class View;
};

}
