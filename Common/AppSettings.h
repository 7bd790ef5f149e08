#pragma once

#include "platform/store/SettingsStore.h"

namespace ZEL_Nivra {

// The app's settings store, at SettingsStore::defaultPath(). Made on first
// use (safe from any thread) and kept for the life of the process; every
// persistent setting of the app goes through it, under the keys of
// SettingsKeys.h.
platform::SettingsStore& defaults();

}
