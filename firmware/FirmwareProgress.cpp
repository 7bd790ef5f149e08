// Everything a run shows: the progress dialog with its bar, the questions,
// and the final alert.

#include "FirmwareProgress.h"

#include "Common/AppTexts.h"
#include "Common/TopPresenter.h"
#include "Common/ViewKit.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace texts = AppTexts::firmware;

// Where the progress dialog's presentation stands. A dialog may still be on
// its way up (or waiting for another dialog to leave) when the run wants it
// gone; its dismissal then waits until it has arrived, so it can never come up
// after it was closed and stay there.
struct FirmwareProgress::Presentation {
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

FirmwareProgress::FirmwareProgress(std::weak_ptr<FirmwareUpdaterOwner> owner)
    : owner_(std::move(owner))
{
}

FirmwareProgress::~FirmwareProgress() = default;

void FirmwareProgress::showProgress(std::string text, std::optional<float> fraction)
{
    platform::MainQueue::shared().async([self = shared_from_this(), text = std::move(text), fraction] {
        if (!self->progressAlert_) {
            auto dialog = std::make_shared<ui::AlertController>(texts::progressTitle, text + "\n\n", ui::AlertStyle::Alert);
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

void FirmwareProgress::dismissProgress(platform::Task then)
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

void FirmwareProgress::present(std::shared_ptr<ui::ViewController> controller, platform::Task refused)
{
    platform::MainQueue::shared().async([self = shared_from_this(), controller = std::move(controller), refused = std::move(refused)]() mutable {
        auto owner = self->owner_.lock();
        if (!owner || !topPresenter(owner->viewController()).present(controller, ui::Animated::Yes))
            refused();
    });
}

void FirmwareProgress::askToGoAhead(FirmwareRules::Confirmation question, platform::OnceCallback<void(bool goAhead)> answer)
{
    // The question comes up only once the progress dialog has gone.
    dismissProgress([self = shared_from_this(), question = std::move(question), answer = std::move(answer)]() mutable {
        ASSERT_MAIN_QUEUE();
        // One answer, whichever of the buttons or the refusal gives it.
        auto answered = platform::shared(std::move(answer));
        auto end = [self, answered] {
            self->release();
            (*answered)(false);
        };
        auto dialog = std::make_shared<ui::AlertController>(question.title, question.message, ui::AlertStyle::Alert);
        dialog->addAction(std::make_shared<ui::AlertAction>(AppTexts::actions::cancel, ui::AlertActionStyle::Cancel,
            [end](ui::AlertAction&) { end(); }));
        dialog->addAction(std::make_shared<ui::AlertAction>(question.goAhead, ui::AlertActionStyle::Default,
            [answered](ui::AlertAction&) { (*answered)(true); }));
        self->present(std::move(dialog), end);
    });
}

void FirmwareProgress::askForCode(platform::OnceCallback<void(std::optional<std::string> code)> answer)
{
    dismissProgress([self = shared_from_this(), answer = std::move(answer)]() mutable {
        ASSERT_MAIN_QUEUE();
        auto answered = platform::shared(std::move(answer));
        auto end = [self, answered] {
            self->release();
            (*answered)(std::nullopt);
        };
        auto dialog = std::make_shared<ui::AlertController>(texts::pairingTitle, texts::pairingMessage, ui::AlertStyle::Alert);
        dialog->addTextField([](ui::TextField& field) {
            field.setKeyboardType(ui::KeyboardType::NumberPad);
            field.setPlaceholder(texts::pairingPlaceholder);
            field.setTextAlignment(ui::TextAlignment::Center);
            field.setFont(ui::Font::boldSystemFont(22));
        });
        // The handler runs after the dialog has gone, so it keeps the field
        // itself; the field does not own the dialog, so nothing keeps the
        // other alive in a circle.
        std::shared_ptr<ui::TextField> field = dialog->textFields().front();
        dialog->addAction(std::make_shared<ui::AlertAction>(AppTexts::actions::cancel, ui::AlertActionStyle::Cancel,
            [end](ui::AlertAction&) { end(); }));
        dialog->addAction(std::make_shared<ui::AlertAction>(texts::confirm, ui::AlertActionStyle::Default,
            [answered, field](ui::AlertAction&) { (*answered)(field->text()); }));
        self->present(std::move(dialog), end);
    });
}

void FirmwareProgress::keepScreenAwake()
{
    platform::MainQueue::shared().async([] { ui::Application::shared().setIdleTimerDisabled(true); });
}

void FirmwareProgress::finish(std::string title, std::string message, platform::Task shown)
{
    dismissProgress([self = shared_from_this(), title = std::move(title), message = std::move(message),
                        shown = std::move(shown)]() mutable {
        if (auto owner = self->owner_.lock())
            alert(owner->viewController(), std::move(title), std::move(message));
        self->release();
        shown();
    });
}

void FirmwareProgress::release()
{
    ASSERT_MAIN_QUEUE();
    progressAlert_.reset();
    progressView_.reset();
    progressPresentation_.reset();
}
