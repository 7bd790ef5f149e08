#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <gtk/gtk.h>

#include <string>
#include <unordered_map>

namespace gtkui {

// The app's looks as CSS: one provider for the display, holding a few fixed
// rules (resets of the theme's button looks, the window's layers, dialogs,
// the tab bar) and one generated class per distinct set of looks. Views that
// look alike share a class, so the sheet grows with the number of styles,
// not of widgets.
//
// Main thread only. The provider is removed from the display when the sheet
// goes.
class StyleSheet {
public:
    explicit StyleSheet(GdkDisplay* display);
    ~StyleSheet();
    StyleSheet(const StyleSheet&) = delete;
    StyleSheet& operator=(const StyleSheet&) = delete;

    // The class for these rules, where "&" stands for the class's own
    // selector ("& { color: ... } & > button:checked { ... }"). Equal rules
    // give the same class; new ones are added to the sheet at once, or when
    // the outermost open Batch closes. Empty rules give an empty name.
    std::string classFor(const std::string& rules);

    // Holds back the classes made while it is open, to read them into the
    // sheet in one go when the outermost closes: GTK parses the whole sheet
    // again for every load, and the robot tab's first screen, its styles
    // read one by one, spent 26 million instructions (about 3 ms) in 14
    // loads; made in batches, 5 million. Open it only around work that
    // makes widgets and lets GTK neither draw nor measure them meanwhile.
    class Batch {
    public:
        explicit Batch(StyleSheet& sheet) : sheet_(sheet) { ++sheet_.batches_; }
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        StyleSheet& sheet_;
    };

    // CSS values.
    static std::string color(ui::Color color);
    static std::string font(ui::Font font);

    // How many generated classes the sheet holds.
    std::size_t size() const { return classes_.size(); }

private:
    void load();

    GdkDisplay* display_;
    GtkCssProvider* provider_;
    std::string text_;
    int batches_ = 0;
    bool loaded_ = true;
    std::unordered_map<std::string, std::string> classes_;
};

}
