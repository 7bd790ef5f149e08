/*
 * Passes a text on to the widget's accessible description, at once or after a wait. set() decides
 * which; a text held back stays in waiting_, where a newer one replaces it, until the single timer
 * of tellWhenDue() hands it to tell().
 */
#include "PacedDescription.h"

#include "platform/dispatch/MainQueue.h"

#include <algorithm>
#include <cctype>

namespace gtkui {

void PacedDescription::set(const std::string& text)
{
    if (text == told_) {
        // The text went back to what was last told, so an older one still waiting must not follow
        // it.
        waiting_.reset();
        return;
    }
    auto& queue = platform::MainQueue::shared();
    if (!told_ || wording(text) != wording(*told_) || queue.now() - toldAt_ >= interval) {
        tell(text);
        return;
    }
    waiting_ = text;
    tellWhenDue();
}

std::string PacedDescription::wording(const std::string& text)
{
    std::string words = text;
    std::erase_if(words, [](unsigned char c) { return std::isdigit(c); });
    return words;
}

void PacedDescription::tell(std::string text)
{
    waiting_.reset();
    toldAt_ = platform::MainQueue::shared().now();
    gtk_accessible_update_property(widget_, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(), -1);
    told_ = std::move(text);
}

void PacedDescription::tellWhenDue()
{
    if (due_)
        return;
    due_ = true;
    auto& queue = platform::MainQueue::shared();
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(toldAt_ + interval - queue.now());
    // The timer may outlive this object, hence the weak pointer.
    queue.asyncAfter(std::max(wait, std::chrono::milliseconds(0)), [weak = weakFactory_.weakPtr()] {
        auto* self = weak.get();
        if (!self)
            return;
        self->due_ = false;
        if (self->waiting_)
            self->tell(std::move(*self->waiting_));
    });
}

}
