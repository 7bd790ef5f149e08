/*
 * Holds the content of a modal dialog. Its buttons and text fields are only ever appended, and
 * each change to the content ends in contentChanged(), so a dialog already on screen can follow
 * it.
 */
#include "AlertController.h"

#include "TextField.h"

#include "platform/dispatch/MainQueue.h"

#include <algorithm>
#include <cassert>

namespace ui {

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message,
                                 AlertStyle style)
    : ViewController(std::move(title)), style_(style), message_(std::move(message))
{
    setModalPresentationStyle(style == AlertStyle::ActionSheet ? ModalPresentationStyle::Popover
                                                               : ModalPresentationStyle::OverFullScreen);
}

void AlertController::setMessage(std::optional<std::string> message)
{
    message_ = std::move(message);
    contentChanged();
}

void AlertController::addAction(std::shared_ptr<AlertAction> action)
{
    assert(action);
    // Scans the actions already held, before the new one joins them: the first Cancel passes, a
    // second one stops a debug build.
    assert((action->style() != AlertActionStyle::Cancel
            || std::none_of(actions_.begin(), actions_.end(),
                            [](auto& a) { return a->style() == AlertActionStyle::Cancel; }))
           && "an alert has at most one cancel action");
    actions_.push_back(std::move(action));
    contentChanged();
}

void AlertController::addTextField(const std::function<void(TextField&)>& configure)
{
    ASSERT_MAIN_QUEUE();
    assert(style_ == AlertStyle::Alert && "only alerts have text fields");
    auto field = std::make_shared<TextField>();
    // Configured before it joins textFields_, so the one contentChanged() below announces a field
    // that is already set up.
    if (configure)
        configure(*field);
    textFields_.push_back(std::move(field));
    contentChanged();
}

}
