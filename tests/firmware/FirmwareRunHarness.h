#pragma once

#include "FirmwarePeers.h"
#include "FirmwareRunRecorder.h"

#include "firmware/FirmwareRun.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fwtest {

// One update run with nothing on screen, against the peers on loopback: the
// run reports to a recorder, which answers its questions as a script says.
// Main queue; one harness at a time.
class FirmwareRunHarness final : public FirmwarePeers {
public:
    // The user's answers: go ahead, and type the code the robot shows.
    FirmwareRunRecorder::Script userScript();
    // Makes the run of the robot at `address`, with a new recorder as its
    // delegate, keeps both, and starts the run.
    void startRun();
    void startRun(FirmwareRunRecorder::Script script);
    void startRun(FirmwareRun::Settings settings, FirmwareRunRecorder::Script script);

    // The outcome, once the run has reported it.
    std::optional<Outcome> waitForOutcome(std::chrono::milliseconds timeout = 60s);
    // True once the run has ended: it holds its delegate no more.
    bool runUntilEnded();

    std::shared_ptr<FirmwareRun> run;
    std::shared_ptr<FirmwareRunRecorder> recorder;

protected:
    std::vector<std::string> shownProgress() const override;

private:
    // What the harness's earlier runs reported.
    std::vector<std::string> earlierProgress_;
};

}
