#pragma once

#include "GObjectPtr.h"

#include "platform/ui/Peer.h"

#include <webkit/webkit.h>

namespace ui {
class WebProcessPool;
}

namespace gtkui {

// The WebKit web context of one ui::WebProcessPool, kept in the pool's peer
// slot: every web view whose configuration holds the pool is made with this
// context, so they share its web processes. Made when the engine first meets
// the pool, gone with the pool.
class WebContextPeer final : public ui::Peer {
public:
    // The pool's context, made on first use. Main queue only.
    static WebKitWebContext* contextOf(ui::WebProcessPool& pool);

    WebContextPeer();
    WebKitWebContext* context() const { return context_.get(); }

private:
    GObjectPtr<WebKitWebContext> context_;
};

}
