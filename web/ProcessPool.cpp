#include "ProcessPool.h"

#include "platform/web/WebProcessPool.h"

namespace ZEL_Nivra {

const std::shared_ptr<ui::WebProcessPool>& processPool()
{
    // Never destroyed, like the settings store: the backend keeps its web
    // context in the pool's peer, which must not go away under a web view at
    // exit.
    static auto* pool = new std::shared_ptr<ui::WebProcessPool>(std::make_shared<ui::WebProcessPool>());
    return *pool;
}

}
