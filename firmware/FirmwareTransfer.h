#pragma once

#include "platform/net/HttpResult.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class FirmwareRun;

// The second half of a run: download the image, check it against the
// manifest, send it to the robot, and wait for the robot to come back on it.
// The image is held in memory once: the download's buffer is measured, hashed
// and sent as it is. Both transfers report progress in one shape, a text and
// where the bar stands.
//
// Part of a FirmwareRun, which owns it. Each step holds the run, and so this
// phase, for as long as it is pending.
class FirmwareTransfer {
public:
    // How long the upload may go without moving, the robot's silence while
    // it checks the image included.
    static constexpr std::chrono::milliseconds uploadTimeout { 120'000 };
    // The timing of the restart wait.
    static constexpr std::chrono::milliseconds firstPollDelay { 6'000 };
    static constexpr std::chrono::milliseconds pollInterval { 2'500 };
    static constexpr std::chrono::milliseconds restartDeadline { 126'000 };

    // With the token in the run's context. Main queue or session queue.
    void download(const std::shared_ptr<FirmwareRun>& run);

private:
    using Image = std::shared_ptr<const std::vector<std::uint8_t>>;

    // Session queue.
    void downloaded(const std::shared_ptr<FirmwareRun>& run, platform::HttpResult result);
    void upload(const std::shared_ptr<FirmwareRun>& run, Image image);
    void uploaded(const std::shared_ptr<FirmwareRun>& run, platform::HttpResult result);
    // Session queue; its polls wait on the main queue.
    void waitReboot(const std::shared_ptr<FirmwareRun>& run, std::chrono::steady_clock::time_point deadline, bool first);
};
