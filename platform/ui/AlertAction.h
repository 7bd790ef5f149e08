#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {

// Cancel is the one way out of an alert (at most one per alert); Destructive
// is drawn as a warning.
enum class AlertActionStyle { Default, Cancel, Destructive };

// One button of an alert controller. Choosing it dismisses the alert and,
// once the alert has gone, runs the handler on the main queue with the action.
class AlertAction {
public:
    using Handler = std::function<void(AlertAction&)>;

    AlertAction(std::string title, AlertActionStyle style, Handler handler = {})
        : title_(std::move(title)), style_(style), handler_(std::move(handler))
    {
    }

    const std::string& title() const { return title_; }
    AlertActionStyle style() const { return style_; }

    // Runs the handler, if there is one. UserInput calls it after the
    // dismissal; app code has no reason to.
    void runHandler()
    {
        if (handler_)
            handler_(*this);
    }

private:
    std::string title_;
    AlertActionStyle style_;
    Handler handler_;
};

}
