#include "FirmwareHarness.h"

#include "support/RunLoop.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/ui/AlertController.h"

namespace fwtest {

FirmwareHarness::FirmwareHarness()
{
    recorder = &FirmwareRecorder::install();
    screen = std::make_shared<TestScreen>();
    screen->view();
    driver = std::make_unique<ui::TestDriver>(screen);
}

FirmwareHarness::~FirmwareHarness()
{
    driver.reset();
    updater.reset();
    screen.reset();
    test::drainMainLoop();
    FirmwareRecorder::uninstall();
}

void FirmwareHarness::startUpdate()
{
    startUpdate(settings());
}

void FirmwareHarness::startUpdate(FirmwareUpdater::Settings settings)
{
    // The updater gets only a weak reference to the screen, so the harness remains the one that
    // decides how long the screen lives.
    updater = std::make_shared<FirmwareUpdater>(std::weak_ptr<FirmwareUpdaterOwner>(screen), address, std::move(settings));
    updater->start();
}

void FirmwareHarness::settle()
{
    // Settled means that the driver is idle and no delayed step is left on the virtual clock.
    runUntil([this] { return driver->settled() && !platform::MainQueue::shared().nextVirtualDeadline(); }, 10s);
}

std::shared_ptr<ui::AlertController> FirmwareHarness::waitForAlert(const std::string& title, std::chrono::milliseconds timeout)
{
    std::shared_ptr<ui::AlertController> found;
    runUntil(
        [&] {
            auto top = driver->topAlert();
            if (top && top->title() == title && driver->settled())
                found = top;
            return found != nullptr;
        },
        timeout);
    return found;
}

std::optional<Outcome> FirmwareHarness::waitForOutcome(std::chrono::milliseconds timeout)
{
    std::optional<Outcome> outcome;
    runUntil(
        [&] {
            auto top = driver->topAlert();
            // An outcome is an alert with OK as its only button and one of the two titles below;
            // questions with more buttons are passed over.
            if (!top || !driver->settled() || top->actions().size() != 1 || top->actions()[0]->title() != "OK")
                return false;
            if (top->title() != "Không nạp được" && top->title() != "Nạp firmware")
                return false;
            outcome = Outcome { top->title().value_or(""), top->message().value_or("") };
            return true;
        },
        timeout);
    return outcome;
}

bool FirmwareHarness::choose(const std::string& action)
{
    if (!driver->chooseAlertAction(action))
        return false;
    return runUntil([this] { return driver->settled(); }, 10s);
}

bool FirmwareHarness::confirm()
{
    auto top = [this] { return driver->topAlert(); };
    bool shown = runUntil(
        [&] {
            auto alert = top();
            return alert && driver->settled()
                && (alert->title() == "Có firmware mới" || alert->title() == "Robot đã là bản mới nhất");
        },
        30s);
    if (!shown)
        return false;
    // The button depends on which alert came: a new version offers to install, an up to date robot
    // to install again.
    return choose(top()->title() == "Có firmware mới" ? "Nạp ngay" : "Nạp lại");
}

bool FirmwareHarness::enterCode(const std::string& code)
{
    if (!waitForAlert("Ghép đôi robot"))
        return false;
    return driver->typeIntoAlert(code) && choose("Xác nhận");
}

bool FirmwareHarness::pairAsUser()
{
    if (!waitForAlert("Ghép đôi robot"))
        return false;
    // The code is read only after the alert is up; enterCode then finds the same alert still
    // showing.
    auto code = shownCode();
    return code && enterCode(*code);
}

std::vector<std::string> FirmwareHarness::shownProgress() const
{
    std::vector<std::string> shown;
    for (auto& step : recorder->progress)
        shown.push_back(step.message);
    return shown;
}

}
