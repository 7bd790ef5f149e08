// The updater: a run, and the dialogs its events come up as.

#include "FirmwareUpdater.h"

#include "FirmwareProgress.h"

#include "platform/dispatch/MainQueue.h"

FirmwareUpdater::FirmwareUpdater(std::weak_ptr<FirmwareUpdaterOwner> owner, std::string ip)
    : FirmwareUpdater(std::move(owner), std::move(ip), Settings::standard())
{
}

FirmwareUpdater::FirmwareUpdater(std::weak_ptr<FirmwareUpdaterOwner> owner, std::string ip, Settings settings)
    : owner_(owner)
    , run_(std::make_shared<FirmwareRun>(std::move(ip), std::move(settings)))
    , progress_(std::make_shared<FirmwareProgress>(std::move(owner)))
{
}

FirmwareUpdater::~FirmwareUpdater() = default;

void FirmwareUpdater::start()
{
    ASSERT_MAIN_QUEUE();
    run_->start(shared_from_this());
}

void FirmwareUpdater::runProgressed(std::string text, std::optional<float> fraction)
{
    progress_->showProgress(std::move(text), fraction);
}

void FirmwareUpdater::runNeedsConfirmation(FirmwareRules::Confirmation question, platform::OnceCallback<void(bool goAhead)> answer)
{
    progress_->askToGoAhead(std::move(question), std::move(answer));
}

void FirmwareUpdater::runNeedsCode(platform::OnceCallback<void(std::optional<std::string> code)> answer)
{
    progress_->askForCode(std::move(answer));
}

void FirmwareUpdater::runWillSendImage()
{
    // The robot's control page goes before the robot restarts under it.
    platform::MainQueue::shared().async([owner = owner_] {
        if (auto screen = owner.lock(); screen && screen->isPageShowing())
            screen->showHome();
    });
}

void FirmwareUpdater::runKeepsScreenAwake()
{
    progress_->keepScreenAwake();
}

void FirmwareUpdater::runFinished(std::string title, std::string message, platform::Task shown)
{
    progress_->finish(std::move(title), std::move(message), std::move(shown));
}
