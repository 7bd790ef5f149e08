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
// the pool, gone with the pool. Views do not share a web process unless
// their configurations ask to (sharedProcessView).
class WebContextPeer final : public ui::Peer {
public:
    // The pool's peer, made on first use. Main queue only.
    static WebContextPeer& of(ui::WebProcessPool& pool);

    WebContextPeer();
    WebKitWebContext* context() const { return context_.get(); }

    // A live view of the pool in `session` whose web process views that share
    // one (WebViewConfiguration::sharesWebProcess) join; null when there is
    // none, and the next such view starts one.
    GObjectPtr<WebKitWebView> sharedProcessView(WebKitNetworkSession* session) const;
    void setSharedProcessView(WebKitWebView* view);

private:
    GObjectPtr<WebKitWebContext> context_;
    GWeakPtr<WebKitWebView> sharedProcessView_ { nullptr };
};

}
