#pragma once

#include "ContainerLayout.h"

namespace gtkui {

// Holds a dialog's message scroller: as tall as the message needs at the
// width it is given, so a message that fits is shown whole, and no less
// tall than the scroller's own minimum, so that beyond the room the window
// leaves the message scrolls and the buttons stay on screen. GTK's scrolled
// window alone asks for its content's height at the content's natural width
// (GTK 4.8), which for wrapped text is another height than the one the
// dialog's width gives: the last lines were hidden behind a scroll. The
// scroller takes the focus only while it has something to scroll, and is in
// the Tab chain at all only then or while it holds a field.
class MessageScrollLayout final : public ContainerLayout {
public:
    // `content` is the scroller's child, whose height is asked for.
    explicit MessageScrollLayout(GtkWidget* content) : content_(content) { }

    void measure(GtkWidget* container, GtkOrientation orientation, int forSize, int& minimum,
                 int& natural) noexcept override;
    void allocate(GtkWidget* container, int width, int height) noexcept override;

private:
    GtkWidget* content_;
};

}
