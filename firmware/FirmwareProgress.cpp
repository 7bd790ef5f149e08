// Everything the updater shows: the progress dialog with its bar, the
// questions, and the final alert. Each operation may be called from any
// queue and does its work on the main queue, enqueued even from the main
// queue, so calls from one queue take effect in the order they were made.

#include "FirmwareUpdater.h"

#include "Common/TopPresenter.h"
#include "Common/ViewKit.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/View.h"

// Where the progress dialog's presentation stands. A dialog may still be on
// its way up (or waiting for another dialog to leave) when the run wants it
// gone; its dismissal then waits until it has arrived, so it can never come up
// after it was closed and stay there.
struct FirmwareUpdater::Presentation {
    // On screen, refused, or never asked for (no owner).
    bool settled = false;
    platform::Task whenSettled;

    void settle()
    {
        settled = true;
        if (whenSettled) {
            auto then = std::move(whenSettled);
            then();
        }
    }
};

void FirmwareUpdater::showProgress(std::string text, std::optional<float> fraction)
{
    platform::MainQueue::shared().async([self = shared_from_this(), text = std::move(text), fraction] {
        if (!self->progressAlert_) {
            auto dialog = std::make_shared<ui::AlertController>("Nạp firmware robot", text + "\n\n", ui::AlertStyle::Alert);
            // The bar sits under the message, in the room its two line breaks
            // leave; it keeps its own height.
            auto bar = std::make_shared<ui::ProgressView>();
            bar->setTranslatesAutoresizingMaskIntoConstraints(false);
            const auto& root = dialog->view();
            root->addSubview(bar);
            ui::Constraint::activate({
                bar->leadingAnchor().constraintEqualTo(root->leadingAnchor(), 20),
                bar->trailingAnchor().constraintEqualTo(root->trailingAnchor(), -20),
                bar->bottomAnchor().constraintEqualTo(root->bottomAnchor(), -22),
            });
            self->progressAlert_ = dialog;
            self->progressView_ = bar;
            auto presentation = std::make_shared<Presentation>();
            self->progressPresentation_ = presentation;
            if (auto owner = self->owner_.lock())
                topPresenter(owner->viewController()).present(dialog, ui::Animated::Yes, [presentation] { presentation->settle(); });
            else
                presentation->settled = true;
        }
        self->progressAlert_->setMessage(text + "\n\n");
        self->progressView_->setHidden(!fraction);
        if (fraction)
            self->progressView_->setProgress(*fraction, ui::Animated::No);
    });
}

void FirmwareUpdater::dismissProgress(platform::Task then)
{
    platform::MainQueue::shared().async([self = shared_from_this(), then = std::move(then)]() mutable {
        // Every dismissal lets the screen lock again; only the upload and the
        // restart wait keep it awake, and their dialog stays up until the end.
        ui::Application::shared().setIdleTimerDisabled(false);
        auto dialog = std::move(self->progressAlert_);
        self->progressAlert_ = nullptr;
        auto presentation = std::move(self->progressPresentation_);
        self->progressPresentation_ = nullptr;
        if (!dialog)
            return then();
        // Closing from the presenter takes the dialog and anything shown over
        // it; `then` runs once the dialog has gone, so a dialog it presents
        // never races the closing one.
        platform::Task close = [dialog, then = std::move(then)]() mutable {
            if (auto presenter = dialog->presentingViewController())
                presenter->dismiss(ui::Animated::Yes, std::move(then));
            else
                then();
        };
        if (!presentation || presentation->settled)
            close();
        else
            presentation->whenSettled = std::move(close);
    });
}

void FirmwareUpdater::present(std::shared_ptr<ui::ViewController> controller)
{
    platform::MainQueue::shared().async([self = shared_from_this(), controller = std::move(controller)] {
        auto owner = self->owner_.lock();
        // Without a screen to ask on, or with the question refused, the run
        // stops here.
        if (!owner || !topPresenter(owner->viewController()).present(controller, ui::Animated::Yes))
            self->endRun();
    });
}

void FirmwareUpdater::finish(std::string title, std::string message)
{
    dismissProgress([self = shared_from_this(), title = std::move(title), message = std::move(message)]() mutable {
        if (auto owner = self->owner_.lock())
            alert(owner->viewController(), std::move(title), std::move(message));
        self->endRun();
    });
}
