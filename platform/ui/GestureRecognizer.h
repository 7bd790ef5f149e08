#pragma once

#include "WeakTarget.h"

#include <functional>
#include <vector>

namespace ui {

class View;

// The platform's state numbers; the app compares with Began (1).
enum class GestureState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };

// Turns the user's touches on a view into actions. The view owns its
// recognisers (View::addGestureRecognizer); the recogniser knows its view by a
// plain pointer the view clears. Input arrives through UserInput.
class GestureRecognizer {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    virtual ~GestureRecognizer() = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    GestureState state() const { return state_; }
    // Null until added to a view.
    View* view() const { return view_; }

    // Actions run on the main queue, in the order added, at every state change
    // but Possible and Failed.
    void addAction(Action action) { actions_.push_back(std::move(action)); }
    template <typename T, typename... Args>
    void addTarget(T* target, void (T::*action)(Args...))
    {
        addAction(weakTarget<GestureRecognizer>(target, action));
    }

protected:
    GestureRecognizer() = default;

private:
    friend class View;
    friend class UserInput;
    void setView(View* view) { view_ = view; }
    // Moves to the state and runs the actions; after an end the recogniser is
    // ready again (Possible) for the next touch.
    void moveTo(GestureState state);

    GestureState state_ = GestureState::Possible;
    View* view_ = nullptr;
    std::vector<Action> actions_;
};

}
