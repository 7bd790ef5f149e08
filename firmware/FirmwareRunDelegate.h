#pragma once

#include "FirmwareRules.h"

#include "platform/dispatch/OnceCallback.h"

#include <optional>
#include <string>

// What a firmware update run tells the object that shows it. The run calls
// these from its session's queue or the main queue, one step at a time, in the
// order the run takes; an implementation that does its work on the main queue
// keeps that order by enqueueing every call there.
class FirmwareRunDelegate {
public:
    virtual ~FirmwareRunDelegate() = default;

    // The step under way: its text, and where a bar stands (none: no bar).
    // Download and upload report in this shape too.
    virtual void runProgressed(std::string text, std::optional<float> fraction) = 0;
    // The user's go-ahead for a vetted manifest, asked once per run. The
    // answer, once and on the main queue: true goes on, false ends the run.
    virtual void runNeedsConfirmation(FirmwareRules::Confirmation question, platform::OnceCallback<void(bool goAhead)> answer) = 0;
    // The code on the robot's screen, as typed. The answer, once and on the
    // main queue: none ends the run.
    virtual void runNeedsCode(platform::OnceCallback<void(std::optional<std::string> code)> answer) = 0;
    // The image is about to go to the robot, which restarts into it: a page
    // the robot serves should go first. Once per run at most.
    virtual void runWillSendImage() = 0;
    // From now until the run's end the screen should stay awake.
    virtual void runKeepsScreenAwake() = 0;
    // The run's outcome, once. `shown` runs once, on the main queue, when the
    // outcome is on screen or cannot be; the run ends there.
    virtual void runFinished(std::string title, std::string message, platform::Task shown) = 0;
};
