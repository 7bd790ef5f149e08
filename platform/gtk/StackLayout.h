#pragma once

#include "ContainerLayout.h"
#include "LayoutSupport.h"

#include <vector>

namespace ui {
class StackView;
class View;
}

namespace gtkui {

// Lays out a stack view's arranged subviews in a row or a column, as the
// platform's stack view does: hidden views take no room, custom spacings
// replace the spacing after their view, the view that hugs its content
// least (the largest on a tie) takes the room left over and, when room is
// short, text that can wrap shrinks first and then the rest toward their
// minimum; across the axis views fill the stack or are centred. Subviews that are not
// arranged cover the stack.
//
// Owned by the stack view's widget; the view's peer drops it before the view
// goes, so the reference never dangles.
class StackLayout final : public ContainerLayout {
public:
    explicit StackLayout(ui::StackView& stack) : stack_(stack) { }

    bool tabsInChildOrder() const override { return true; }

    void measure(GtkWidget* container, GtkOrientation orientation, int forSize, int& minimum,
                 int& natural) noexcept override;
    void allocate(GtkWidget* container, int width, int height) noexcept override;

private:
    struct Entry {
        ui::View* view;
        GtkWidget* widget;
        double gapAfter = 0;
        LayoutSupport::Size along;
        double start = 0;
        double length = 0;
    };

    std::vector<Entry> entries(GtkWidget* container) const;
    GtkOrientation alongOrientation() const;
    GtkOrientation acrossOrientation() const;
    // The size across the axis a view gets in a stack `across` wide (or high).
    int acrossFor(const Entry& entry, int across, int length) const;
    void measureAlong(std::vector<Entry>& entries, int across) const;
    // Fills in start and length of each entry for a stack this long.
    void distribute(std::vector<Entry>& entries, double length) const;
    void stretchLeastHugging(std::vector<Entry>& entries, double extra) const;
    static void shrinkWrappingTextFirst(std::vector<Entry>& entries, double deficit);

    ui::StackView& stack_;
};

}
