#pragma once

namespace ui {

// What the renderer keeps beside a model object: a view's widget, a window's
// GTK window, a presented controller's layer or popover, a web context's
// WebKit context. The model owns the peer and destroys it with the
// object, so the renderer never has to track lifetimes; it makes a peer the
// first time it meets an object and finds it again through peer().
class Peer {
public:
    virtual ~Peer() = default;
};

}
