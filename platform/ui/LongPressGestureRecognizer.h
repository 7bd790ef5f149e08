#pragma once

#include "GestureRecognizer.h"

namespace ui {

// A press held still for a while. Began comes once when the press has lasted
// the platform's long-press time; moving about gives Changed; lifting gives
// Ended.
class LongPressGestureRecognizer final : public GestureRecognizer {
public:
    LongPressGestureRecognizer() = default;
    explicit LongPressGestureRecognizer(Action action) { addAction(std::move(action)); }
    // The usual form in screens: a member of the screen as the action, held
    // weakly (see weakTarget). Make the recogniser after the screen is owned.
    template <typename T, typename... Args>
    LongPressGestureRecognizer(T* target, void (T::*action)(Args...))
    {
        addTarget(target, action);
    }
};

}
