#pragma once

namespace ui {

// Whether a change is shown with the platform's short animation. Asynchronous
// transitions take their time whichever is chosen; Animated::No only shortens
// the wait to the next turn of the main queue.
enum class Animated : bool { No, Yes };

}
