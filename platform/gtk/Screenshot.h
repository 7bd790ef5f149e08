#pragma once

#include "platform/ui/Color.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gtkui {

// A picture of a widget as it is drawn now, made with the renderer of its
// window (so the same pixels the user sees). For tests that look at colours
// and for the demo's screenshots. The widget must be realized and laid out.
class Screenshot {
public:
    struct Image {
        int width = 0;
        int height = 0;
        // Straight (not premultiplied) RGBA, row after row.
        std::vector<std::uint8_t> rgba;

        ui::Color pixel(int x, int y) const;
        // How many pixels of the rectangle have exactly this colour.
        int count(ui::Color color, int x, int y, int width, int height) const;
        // Whether every pixel has the first one's colour: nothing drawn yet.
        bool isOneColour() const;
    };

    static std::optional<Image> capture(GtkWidget* widget);
    // Writes a PNG file; false when the widget cannot be drawn or the file
    // cannot be written.
    static bool save(GtkWidget* widget, const std::string& path);
};

}
