#include "AppSettings.h"

namespace ZEL_Nivra {

platform::SettingsStore& defaults()
{
    // Never destroyed: code running while static objects go away at exit
    // may still write a setting.
    static auto* store = new platform::SettingsStore(platform::SettingsStore::defaultPath());
    return *store;
}

}
