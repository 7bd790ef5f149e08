#include "ZEL_Nivra.h"

#include "platform/web/WebProcessPool.h"

namespace ZEL_Nivra {

platform::SettingsStore& defaults()
{
    // Never destroyed: code running while static objects go away at exit
    // may still write a setting.
    static auto* store = new platform::SettingsStore(platform::SettingsStore::defaultPath());
    return *store;
}

const std::shared_ptr<ui::WebProcessPool>& processPool()
{
    // Never destroyed, like the store: the backend keeps its web context in
    // the pool's peer, which must not go away under a web view at exit.
    static auto* pool = new std::shared_ptr<ui::WebProcessPool>(std::make_shared<ui::WebProcessPool>());
    return *pool;
}

}
