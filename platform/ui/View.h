#pragma once

#include "Color.h"
#include "Layer.h"
#include "LayoutAnchor.h"
#include "LayoutGuide.h"
#include "LayoutItem.h"
#include "Peer.h"
#include "Rect.h"
#include "Renderer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Constraint;
class GestureRecognizer;

// A rectangle on screen and the root of the model's object tree. Views are
// reference objects owned by shared_ptr (make them with std::make_shared): a
// superview owns its subviews, a subview knows its superview by a plain
// pointer that the superview clears when it lets go of it or dies. Whoever
// builds a screen keeps shared_ptrs to the views it changes later.
//
// Main queue only, as every UI object. Each change is told to the renderer at
// once (Renderer::viewChanged / subviewsChanged).
class View : public LayoutItem {
public:
    View();
    ~View() override;

    // Moves the view here from any earlier superview; it goes on top of its
    // siblings. Adding a view to itself or to one of its own subviews is a bug.
    void addSubview(std::shared_ptr<View> view);
    // Also takes it out of a stack view's arranged subviews. Does nothing for a
    // view without a superview.
    void removeFromSuperview();
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }
    bool isDescendantOf(const View& view) const;

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);

    // Unset is transparent.
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);

    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }

    // True (the default) lets the renderer place the view by its frame; views
    // placed by constraints switch it off.
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizingMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates);

    const std::optional<std::string>& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::optional<std::string> identifier);
    // What a screen reader says of the view besides its name; told again
    // each time it changes while the view has the focus (a scan's state,
    // said on its button).
    const std::optional<std::string>& accessibilityHint() const { return accessibilityHint_; }
    void setAccessibilityHint(std::optional<std::string> hint);

    // The view owns its recognisers; each knows its view until removed.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(GestureRecognizer& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    LayoutYAxisAnchor topAnchor() { return { weak_from_this(), LayoutAttribute::Top }; }
    LayoutYAxisAnchor bottomAnchor() { return { weak_from_this(), LayoutAttribute::Bottom }; }
    LayoutXAxisAnchor leadingAnchor() { return { weak_from_this(), LayoutAttribute::Leading }; }
    LayoutXAxisAnchor trailingAnchor() { return { weak_from_this(), LayoutAttribute::Trailing }; }
    LayoutDimension widthAnchor() { return { weak_from_this(), LayoutAttribute::Width }; }
    LayoutDimension heightAnchor() { return { weak_from_this(), LayoutAttribute::Height }; }
    LayoutXAxisAnchor centerXAnchor() { return { weak_from_this(), LayoutAttribute::CenterX }; }
    LayoutYAxisAnchor centerYAnchor() { return { weak_from_this(), LayoutAttribute::CenterY }; }

    // Made on first use and kept as long as the view.
    LayoutGuide& safeAreaLayoutGuide();

    // The active constraints whose first item is this view or one of its
    // guides, in activation order.
    const std::vector<std::shared_ptr<Constraint>>& constraints() const { return constraints_; }

    // How strongly the view resists growing beyond its natural size.
    LayoutPriority contentHuggingPriority(LayoutAxis axis) const;
    void setContentHuggingPriority(LayoutPriority priority, LayoutAxis axis);

    // Where the renderer's layout put the view, in its superview's
    // coordinates. Headless it stays empty. Set only by the renderer, which is
    // why setting it tells nobody.
    Rect frame() const { return frame_; }
    Rect bounds() const { return { 0, 0, frame_.width, frame_.height }; }
    void setFrame(Rect frame) { frame_ = frame; }

    View* owningView() override { return this; }

    Peer* peer() const { return peer_.get(); }
    void setPeer(std::unique_ptr<Peer> peer) { peer_ = std::move(peer); }

    // Tells the renderer that a property of this view changed. For the view
    // classes and the layer; app code has no reason to call it.
    void propertyChanged(ViewProperty property);

protected:
    // For view classes that hug their content more than the default, without
    // telling a renderer about a view still under construction.
    explicit View(LayoutPriority huggingPriority);

    // Adds a subview without telling the renderer, for constructors of view
    // classes: a renderer must not meet a view that is still being built.
    void adoptSubview(std::shared_ptr<View> view);

    // Called before a subview leaves, while it is still a subview.
    virtual void willRemoveSubview(View&) { }
    // The view's guides other than the safe area (a scroll view's), made with
    // this so the view can detach them when it dies.
    std::shared_ptr<LayoutGuide> makeLayoutGuide(LayoutGuide::Kind kind);

private:
    friend class Constraint;
    void install(std::shared_ptr<Constraint> constraint);
    void uninstall(const Constraint& constraint);
    void detachFromSuperview();

    std::vector<std::shared_ptr<View>> subviews_;
    View* superview_ = nullptr;
    bool hidden_ = false;
    std::optional<Color> backgroundColor_;
    Layer layer_;
    bool translatesAutoresizingMask_ = true;
    std::optional<std::string> accessibilityIdentifier_;
    std::optional<std::string> accessibilityHint_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
    std::vector<std::shared_ptr<LayoutGuide>> guides_;
    LayoutGuide* safeArea_ = nullptr;
    std::vector<std::shared_ptr<Constraint>> constraints_;
    LayoutPriority horizontalHugging_;
    LayoutPriority verticalHugging_;
    Rect frame_;
    std::unique_ptr<Peer> peer_;
};

}
