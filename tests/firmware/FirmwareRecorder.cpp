/*
 * Turns the renderer callbacks of a run into plain lists that a test reads afterwards. A change of
 * the progress alert opens a new step, and later changes of its bar update that step in place.
 * Steps, dialogs and idle timer switches also go into one shared timeline, so their order can be
 * checked with find(). The Application takes ownership at install(), so the returned reference
 * must not be used after uninstall().
 */
#include "FirmwareRecorder.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace fwtest {

namespace {

const std::string progressTitle = "Nạp firmware robot";

const ui::ProgressView* barOf(ui::ViewController& controller)
{
    // Asking first keeps the recorder from touching a view that is not there yet; such a step is
    // recorded without a bar.
    if (!controller.isViewLoaded())
        return nullptr;
    for (auto& view : controller.viewIfLoaded()->subviews()) {
        if (auto* bar = dynamic_cast<const ui::ProgressView*>(view.get()))
            return bar;
    }
    return nullptr;
}

std::string titleOf(ui::ViewController& controller)
{
    return controller.title().value_or("");
}

}

FirmwareRecorder& FirmwareRecorder::install()
{
    auto recorder = std::make_unique<FirmwareRecorder>();
    // The reference is taken before the move, because `recorder` is empty afterwards.
    auto& installed = *recorder;
    ui::Application::shared().setRenderer(std::move(recorder));
    return installed;
}

void FirmwareRecorder::uninstall()
{
    ui::Application::shared().setRenderer(nullptr);
}

void FirmwareRecorder::viewChanged(ui::View& view, ui::ViewProperty property)
{
    // Comparing addresses with the last step's bar drops changes of other views, and it is also
    // what makes the cast below valid.
    if (progress.empty() || progress.back().bar != &view)
        return;
    auto& bar = static_cast<const ui::ProgressView&>(view);
    if (property == ui::ViewProperty::Hidden)
        progress.back().barHidden = bar.isHidden();
    else if (property == ui::ViewProperty::Progress)
        progress.back().progress = bar.progress();
}

void FirmwareRecorder::presentationWillBegin(ui::ViewController& presenter, ui::ViewController& presented, ui::Animated)
{
    presentations.emplace_back(titleOf(presenter), titleOf(presented));
    if (titleOf(presented) == progressTitle)
        ++progressDialogs;
    timeline.push_back("present:" + titleOf(presented));
}

void FirmwareRecorder::dismissalWillBegin(ui::ViewController&, ui::ViewController& presented, ui::Animated)
{
    timeline.push_back("dismiss:" + titleOf(presented));
}

void FirmwareRecorder::controllerChanged(ui::ViewController& controller)
{
    auto* alert = dynamic_cast<ui::AlertController*>(&controller);
    // A change that leaves the message as it was still adds a step; progressMessages() folds
    // those.
    if (!alert || titleOf(controller) != progressTitle)
        return;
    ProgressStep step;
    step.message = alert->message().value_or("");
    step.bar = barOf(controller);
    step.at = platform::MainQueue::shared().now();
    if (step.bar) {
        step.barHidden = step.bar->isHidden();
        step.progress = step.bar->progress();
    }
    progress.push_back(step);
    timeline.push_back("progress:" + step.message);
}

void FirmwareRecorder::idleTimerChanged(bool disabled)
{
    idleTimer.push_back(disabled);
    timeline.push_back(disabled ? "idle:off" : "idle:on");
}

std::vector<std::string> FirmwareRecorder::progressMessages() const
{
    std::vector<std::string> messages;
    for (auto& step : progress) {
        // Just neighbours are compared: A, A, B, A gives A, B, A.
        if (messages.empty() || messages.back() != step.message)
            messages.push_back(step.message);
    }
    return messages;
}

int FirmwareRecorder::find(const std::string& event, std::size_t from) const
{
    for (std::size_t i = from; i < timeline.size(); ++i) {
        if (timeline[i] == event)
            return static_cast<int>(i);
    }
    return -1;
}

}
