#pragma once

#include "FirmwarePeers.h"

#include "firmware/FirmwareRunDelegate.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fwtest {

// A run's delegate that writes down every event the run reports, in one
// timeline, and answers the two questions as its script says. Each event is
// taken on the main queue in the order the run reported it (as a delegate that
// shows the run must take them) and stamped with the main queue's clock, which
// is virtual in the tests. The outcome's `shown` runs as soon as the outcome
// is written down. Made with std::make_shared.
class FirmwareRunRecorder final : public FirmwareRunDelegate, public std::enable_shared_from_this<FirmwareRunRecorder> {
public:
    // The answers, given on the main queue as the questions come.
    struct Script {
        // The go-ahead for the vetted manifest.
        std::function<bool()> goAhead = [] { return true; };
        // What is typed for the code on the robot's screen; none cancels.
        std::function<std::optional<std::string>()> code = [] { return std::nullopt; };
    };

    struct Event {
        enum class Kind { Progress, Confirmation, Code, WillSendImage, KeepsScreenAwake, Finished };
        Kind kind;
        // Progress: its text; Confirmation: the question's title; Finished:
        // the outcome's title.
        std::string text;
        // Progress: where the bar stands, none for no bar.
        std::optional<float> fraction;
        std::chrono::steady_clock::time_point at;
    };

    explicit FirmwareRunRecorder(Script script);

    void runProgressed(std::string text, std::optional<float> fraction) override;
    void runNeedsConfirmation(FirmwareRules::Confirmation question, platform::OnceCallback<void(bool goAhead)> answer) override;
    void runNeedsCode(platform::OnceCallback<void(std::optional<std::string> code)> answer) override;
    void runWillSendImage() override;
    void runKeepsScreenAwake() override;
    void runFinished(std::string title, std::string message, platform::Task shown) override;

    // Main queue, like everything below.
    std::size_t count(Event::Kind kind) const;
    // The events in order, with a progress text that repeats the one just
    // before it (the restart wait's, at every poll; a percentage that has not
    // moved) kept once, as first reported.
    std::vector<Event> timeline() const;
    // The progress texts the run reported, every one.
    std::vector<std::string> progressTexts() const;
    // Index of the first event of this kind (and, when given, text) at or
    // after `from`; -1 when there is none.
    int find(Event::Kind kind, std::optional<std::string> text = std::nullopt, std::size_t from = 0) const;

    std::vector<Event> events;
    // The questions asked, in order.
    std::vector<FirmwareRules::Confirmation> confirmations;
    std::optional<Outcome> outcome;

private:
    // Writes the event down on the main queue, in the order of the calls.
    void record(Event event, platform::Task then = nullptr);

    const Script script_;
};

}
