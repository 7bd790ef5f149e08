#pragma once

#include "platform/dispatch/WeakPtrFactory.h"

#include <gtk/gtk.h>

#include <chrono>
#include <optional>
#include <string>

namespace gtkui {

// The description of a widget that changes as fast as a run reports (a
// progress card's message), given to a screen reader at the pace of speech.
// A screen reader says every change in full and in turn, so a percentage
// reported seven times a second would be heard a minute late. A new wording
// is told at once; a change of its figures alone (the percentage) at most
// once an interval, the latest one when the interval is over, so what is
// heard is in order and never far behind what is shown.
//
// Main thread. The widget outlives it.
class PacedDescription {
public:
    static constexpr std::chrono::milliseconds interval { 2500 };

    explicit PacedDescription(GtkAccessible* widget) : widget_(widget) { }
    PacedDescription(const PacedDescription&) = delete;
    PacedDescription& operator=(const PacedDescription&) = delete;

    void set(const std::string& text);

private:
    // The text with its figures left out: what stays the same while only
    // the percentage moves.
    static std::string wording(const std::string& text);
    void tell(std::string text);
    void tellWhenDue();

    GtkAccessible* widget_;
    std::optional<std::string> told_;
    std::chrono::steady_clock::time_point toldAt_;
    std::optional<std::string> waiting_;
    bool due_ = false;
    platform::WeakPtrFactory<PacedDescription> weakFactory_ { this };
};

}
