/*
 * Creates a pool's web context on first request and remembers, weakly, the view whose web process
 * others may join. The pool owns the peer, so references from WebContextPeer::of must not outlive
 * it.
 */
#include "WebContextPeer.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/web/WebProcessPool.h"

#include <cassert>
#include <memory>

namespace gtkui {

WebContextPeer::WebContextPeer()
    : context_(webkit_web_context_new())
{
}

WebContextPeer& WebContextPeer::of(ui::WebProcessPool& pool)
{
    ASSERT_MAIN_QUEUE();
    if (!pool.peer())
        pool.setPeer(std::make_unique<WebContextPeer>());
    auto* peer = dynamic_cast<WebContextPeer*>(pool.peer());
    assert(peer && "the pool's peer belongs to another backend");
    return *peer;
}

GObjectPtr<WebKitWebView> WebContextPeer::sharedProcessView(WebKitNetworkSession* session) const
{
    // The strong reference keeps the view alive while the caller relates a new one to it.
    auto view = sharedProcessView_.lock();
    // A related view must be in its relative's session.
    if (view && webkit_web_view_get_network_session(view.get()) != session)
        view.reset();
    return view;
}

void WebContextPeer::setSharedProcessView(WebKitWebView* view)
{
    sharedProcessView_ = GWeakPtr<WebKitWebView>(view);
}

}
