/*
 * Turns each call of the run into an event queued on the main queue, where it is stamped, appended
 * and followed by its own step: answering a question or keeping the outcome. The recorder fills
 * its lists there and takes no lock, so the queries must run there too.
 */
#include "FirmwareRunRecorder.h"

#include "platform/dispatch/MainQueue.h"

#include <algorithm>

namespace fwtest {

using Kind = FirmwareRunRecorder::Event::Kind;

FirmwareRunRecorder::FirmwareRunRecorder(Script script)
    : script_(std::move(script))
{
}

void FirmwareRunRecorder::record(Event event, platform::Task then)
{
    // Holding `self` keeps the recorder alive until the event is taken, which also covers the bare
    // `this` that the steps in `then` capture.
    platform::MainQueue::shared().async([self = shared_from_this(), event = std::move(event), then = std::move(then)]() mutable {
        event.at = platform::MainQueue::shared().now();
        self->events.push_back(std::move(event));
        if (then)
            then();
    });
}

void FirmwareRunRecorder::runProgressed(std::string text, std::optional<float> fraction)
{
    record({ Kind::Progress, std::move(text), fraction, {} });
}

void FirmwareRunRecorder::runNeedsConfirmation(FirmwareRules::Confirmation question, platform::OnceCallback<void(bool goAhead)> answer)
{
    // Copied before the call, since arguments are evaluated in no fixed order and one of them
    // moves the question away.
    std::string title = question.title;
    record({ Kind::Confirmation, std::move(title), std::nullopt, {} },
        [this, question = std::move(question), answer = std::move(answer)]() mutable {
            confirmations.push_back(std::move(question));
            answer(script_.goAhead());
        });
}

void FirmwareRunRecorder::runNeedsCode(platform::OnceCallback<void(std::optional<std::string> code)> answer)
{
    record({ Kind::Code, {}, std::nullopt, {} }, [this, answer = std::move(answer)]() mutable { answer(script_.code()); });
}

void FirmwareRunRecorder::runWillSendImage()
{
    record({ Kind::WillSendImage, {}, std::nullopt, {} });
}

void FirmwareRunRecorder::runKeepsScreenAwake()
{
    record({ Kind::KeepsScreenAwake, {}, std::nullopt, {} });
}

void FirmwareRunRecorder::runFinished(std::string title, std::string message, platform::Task shown)
{
    Outcome finished { title, std::move(message) };
    record({ Kind::Finished, std::move(title), std::nullopt, {} },
        [this, finished = std::move(finished), shown = std::move(shown)]() mutable {
            outcome = std::move(finished);
            shown();
        });
}

std::size_t FirmwareRunRecorder::count(Kind kind) const
{
    return static_cast<std::size_t>(std::ranges::count(events, kind, &Event::kind));
}

std::vector<FirmwareRunRecorder::Event> FirmwareRunRecorder::timeline() const
{
    std::vector<Event> timeline;
    // Points into `events`, which stays unchanged here; a pointer into `timeline` would dangle
    // once that vector grows.
    const Event* lastProgress = nullptr;
    for (auto& event : events) {
        if (event.kind == Kind::Progress) {
            // Events of other kinds in between do not reset the comparison: progress "A", a code
            // prompt and "A" again come out as "A" and the prompt.
            if (lastProgress && lastProgress->text == event.text)
                continue;
            lastProgress = &event;
        }
        timeline.push_back(event);
    }
    return timeline;
}

std::vector<std::string> FirmwareRunRecorder::progressTexts() const
{
    std::vector<std::string> texts;
    for (auto& event : events) {
        if (event.kind == Kind::Progress)
            texts.push_back(event.text);
    }
    return texts;
}

int FirmwareRunRecorder::find(Kind kind, std::optional<std::string> text, std::size_t from) const
{
    // A `from` at or past the end skips the loop and gives -1.
    for (std::size_t i = from; i < events.size(); ++i) {
        if (events[i].kind == kind && (!text || events[i].text == *text))
            return static_cast<int>(i);
    }
    return -1;
}

}
