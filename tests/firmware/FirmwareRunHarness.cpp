/*
 * Runs updates one after another for a test: each start makes a new recorder and a new run, and
 * the waits then watch that recorder until it holds an outcome or the run has let it go.
 */
#include "FirmwareRunHarness.h"

#include <algorithm>
#include <iterator>

namespace fwtest {

FirmwareRunRecorder::Script FirmwareRunHarness::userScript()
{
    return { [] { return true; }, [this] { return shownCode(); } };
}

void FirmwareRunHarness::startRun()
{
    startRun(userScript());
}

void FirmwareRunHarness::startRun(FirmwareRunRecorder::Script script)
{
    startRun(settings(), std::move(script));
}

void FirmwareRunHarness::startRun(FirmwareRun::Settings settings, FirmwareRunRecorder::Script script)
{
    // Taken before the recorder is replaced, or the texts of the run before would be lost with it;
    // shownProgress() already carries those of older runs.
    earlierProgress_ = shownProgress();
    recorder = std::make_shared<FirmwareRunRecorder>(std::move(script));
    run = std::make_shared<FirmwareRun>(address, std::move(settings));
    run->start(recorder);
}

std::optional<Outcome> FirmwareRunHarness::waitForOutcome(std::chrono::milliseconds timeout)
{
    runUntil([this] { return recorder->outcome.has_value(); }, timeout);
    return recorder->outcome;
}

bool FirmwareRunHarness::runUntilEnded()
{
    return runUntilReleased(recorder);
}

std::vector<std::string> FirmwareRunHarness::shownProgress() const
{
    auto shown = earlierProgress_;
    if (recorder)
        std::ranges::copy(recorder->progressTexts(), std::back_inserter(shown));
    return shown;
}

}
