#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/LayoutAnchor.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class StackView;
class ViewController;
}

// The small builders every screen shares. All run on the main queue and
// return at once.

// A small rounded button for toolbars and bars: bold 14-point title in the
// palette's text colour, on bg with a 1-point line border and 10-point
// corners. Sized by its title and insets; no constraints and no action (the
// caller adds its own touch-up-inside action).
std::shared_ptr<ui::Button> makePill(std::string title);

// The bar of pills along the top of a screen, and the row inside it.
struct PillBar {
    std::shared_ptr<ui::View> bar;
    std::shared_ptr<ui::StackView> row;
};

// Adds a bar of pills to `screen`: `items` (pills, with a title or a switcher
// between them) in a row 8 points apart and centred on one line, on the card
// colour. The bar reaches from the screen's own top, not its safe area's,
// across its width; the row starts `inset` below `safeTop` and ends `inset`
// above the bar's bottom, so the bar's height follows from the row. Where the
// row lies across the bar (the full width, or a readable column) is the
// caller's, as is what goes under the bar.
PillBar addPillBar(ui::View& screen, const ui::LayoutYAxisAnchor& safeTop, std::vector<std::shared_ptr<ui::View>> items,
                   double inset);

// A full-width action button: bold 16-point white title at the left, the
// given background with a 1-point line border and 13-point corners, at least
// `height` high and higher when large text needs it (an active constraint).
// Width and action are the caller's.
std::shared_ptr<ui::Button> makeButton(std::string title, ui::Color color, double height);

// Inactive constraints that keep `view` centred on `centerX` and `margin`
// in from each side of `width`, but no wider than readableContentWidth:
// the phone's full-width column, clamped and centred on a wide window.
std::vector<std::shared_ptr<ui::Constraint>> readableColumn(ui::View& view, const ui::LayoutXAxisAnchor& centerX,
                                                           const ui::LayoutDimension& width, double margin);

// Shows a message with one "OK" button that only closes it, above whatever
// `receiver` presents now (see topPresenter). A free function rather than a
// member of ui::ViewController, because the UI layer knows nothing of the
// app's looks or texts; every screen reaches it the same way.
void alert(ui::ViewController& receiver, std::string title, std::string message);
