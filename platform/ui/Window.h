#pragma once

#include "Peer.h"
#include "WindowGeometry.h"

#include <functional>
#include <memory>
#include <optional>

namespace ui {

class View;
class ViewController;

enum class UserInterfaceStyle { Unspecified, Light, Dark };

// A top-level window showing one root controller. The app keeps its window
// (the application holds it only weakly as the key window). The renderer sizes
// it; the model only holds the geometry the window opens with and hears the
// one the user gives it.
class Window : public std::enable_shared_from_this<Window> {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
    // Once the window is visible, the new root's view loads at once.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Forces light or dark looks on everything in the window, whatever the
    // desktop's setting.
    UserInterfaceStyle overrideUserInterfaceStyle() const { return style_; }
    void setOverrideUserInterfaceStyle(UserInterfaceStyle style);

    // The geometry the window opens with; unset, the renderer's default size.
    // Read when the window is first shown, so set it before; afterwards it
    // follows the user's changes.
    const std::optional<WindowGeometry>& geometry() const { return geometry_; }
    void setGeometry(WindowGeometry geometry) { geometry_ = geometry; }

    // Called on the main queue when the user has resized, maximised or
    // restored the window (once the change settles, not for every step) and
    // when the window is about to close.
    using GeometryHandler = std::function<void(const WindowGeometry&)>;
    const GeometryHandler& onGeometryChange() const { return onGeometryChange_; }
    void setOnGeometryChange(GeometryHandler handler) { onGeometryChange_ = std::move(handler); }

    // Shows the window and makes it the application's key window; loads the
    // root controller's view. Main queue; the window must be owned by a
    // shared_ptr.
    void makeKeyAndVisible();
    bool isVisible() const { return visible_; }
    bool isKeyWindow() const;

    // Whether the user can see the view now: the window is visible and the
    // view sits, with no hidden view on its way up, in the root view of a
    // controller the window shows (its root, a tab bar's selected tab, and
    // what each presents, unless that is leaving). A view under a sheet still
    // counts: its screen is the one in front. The model decides what the
    // renderer draws, so this holds headless and on the desktop alike.
    bool isShowing(const View& view) const;

    Peer* peer() const { return peer_.get(); }
    void setPeer(std::unique_ptr<Peer> peer) { peer_ = std::move(peer); }

private:
    void changed();

    std::shared_ptr<ViewController> root_;
    UserInterfaceStyle style_ = UserInterfaceStyle::Unspecified;
    bool visible_ = false;
    std::optional<WindowGeometry> geometry_;
    GeometryHandler onGeometryChange_;
    std::unique_ptr<Peer> peer_;
};

}
