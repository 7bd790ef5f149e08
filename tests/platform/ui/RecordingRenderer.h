/*
 * Provides a renderer that draws nothing and keeps what it is told in lists that tests can
 * compare, plus a scope object that installs it. Controller, window and tab bar reports go into
 * events as names in order of arrival, while view changes, subview parents, constraint batches and
 * idle timer switches each have their own list. The application owns the renderer; the scope keeps
 * a plain pointer for reading the record and takes the renderer out again when it ends.
 */
#pragma once

#include "platform/ui/Application.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/Renderer.h"

#include <string>
#include <vector>

namespace test {

// A renderer that writes down what the model tells it, as the toolkit backend
// would receive it. Installed for one test by RendererScope.
class RecordingRenderer final : public ui::Renderer {
public:
    struct ViewChange {
        // Used just for comparing addresses, so it neither keeps the view alive nor may be
        // followed once the view is gone.
        const ui::View* view;
        ui::ViewProperty property;
    };

    // Runs the launch and returns at once instead of looping, so applicationMain comes back to the
    // test. Its 0 is independent of any status passed to quit().
    int run(int, char**, platform::Task didLaunch) override
    {
        didLaunch();
        return 0;
    }
    void quit(int status) override { quitStatus = status; }
    void windowChanged(ui::Window&) override { events.push_back("window"); }
    void viewChanged(ui::View& view, ui::ViewProperty property) override { viewChanges.push_back({ &view, property }); }
    void subviewsChanged(ui::View& parent) override { subviewParents.push_back(&parent); }
    void constraintsActivated(const std::vector<std::shared_ptr<ui::Constraint>>& batch) override
    {
        // Keeping the size and not the constraints avoids extending their life, which would
        // disturb tests of ownership.
        activatedBatches.push_back(batch.size());
    }
    void constraintsDeactivated(const std::vector<std::shared_ptr<ui::Constraint>>& batch) override
    {
        deactivatedBatches.push_back(batch.size());
    }
    void presentationWillBegin(ui::ViewController&, ui::ViewController&, ui::Animated) override
    {
        events.push_back("presentationWillBegin");
    }
    void presentationDidEnd(ui::ViewController&, ui::ViewController&) override { events.push_back("presentationDidEnd"); }
    void dismissalWillBegin(ui::ViewController&, ui::ViewController&, ui::Animated) override
    {
        events.push_back("dismissalWillBegin");
    }
    void dismissalDidEnd(ui::ViewController&, ui::ViewController&) override { events.push_back("dismissalDidEnd"); }
    void controllerChanged(ui::ViewController&) override { events.push_back("controllerChanged"); }
    void tabBarChanged(ui::TabBarController&) override { events.push_back("tabBarChanged"); }
    void idleTimerChanged(bool disabled) override { idleTimer.push_back(disabled); }

    // Searches everything recorded since installation; clearing events does not clear viewChanges,
    // so an earlier change to the same view and property also counts.
    bool changed(const ui::View& view, ui::ViewProperty property) const
    {
        for (auto& change : viewChanges) {
            if (change.view == &view && change.property == property)
                return true;
        }
        return false;
    }

    std::vector<ViewChange> viewChanges;
    std::vector<const ui::View*> subviewParents;
    std::vector<std::size_t> activatedBatches;
    std::vector<std::size_t> deactivatedBatches;
    std::vector<std::string> events;
    std::vector<bool> idleTimer;
    // Stays at -1 until quit() is called, so a test can tell "never quit" from a status of 0.
    int quitStatus = -1;
};

// Installs a recording renderer for the scope's life.
class RendererScope {
public:
    RendererScope()
    {
        auto renderer = std::make_unique<RecordingRenderer>();
        // The address has to be taken before the move below, which leaves the local pointer empty.
        recorder_ = renderer.get();
        ui::Application::shared().setRenderer(std::move(renderer));
    }
    // Uninstalls the renderer even when a failed assertion leaves the test early, so the next test
    // starts without it.
    ~RendererScope() { ui::Application::shared().setRenderer(nullptr); }
    RecordingRenderer& operator*() const { return *recorder_; }
    RecordingRenderer* operator->() const { return recorder_; }

private:
    RecordingRenderer* recorder_;
};

}
