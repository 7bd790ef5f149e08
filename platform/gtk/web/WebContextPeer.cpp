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

WebKitWebContext* WebContextPeer::contextOf(ui::WebProcessPool& pool)
{
    ASSERT_MAIN_QUEUE();
    if (!pool.peer())
        pool.setPeer(std::make_unique<WebContextPeer>());
    auto* peer = dynamic_cast<WebContextPeer*>(pool.peer());
    assert(peer && "the pool's peer belongs to another backend");
    return peer->context();
}

}
