#include "GestureRecognizer.h"

#include "platform/dispatch/MainQueue.h"

namespace ui {

void GestureRecognizer::moveTo(GestureState state)
{
    ASSERT_MAIN_QUEUE();
    state_ = state;
    if (state != GestureState::Possible && state != GestureState::Failed) {
        // An action may add actions; it runs the ones present when it began.
        auto actions = actions_;
        for (auto& action : actions)
            action(*this);
    }
    if (state == GestureState::Ended || state == GestureState::Cancelled || state == GestureState::Failed)
        state_ = GestureState::Possible;
}

}
