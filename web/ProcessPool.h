#pragma once

#include <memory>

namespace ui {
class WebProcessPool;
}

namespace ZEL_Nivra {

// The one web-content process pool of every web view whose configuration the
// web host builds itself, so all of them share one web process. Made on first
// use (safe from any thread) and kept for the life of the process.
const std::shared_ptr<ui::WebProcessPool>& processPool();

}
