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
    // give the same class; new ones are added to the sheet at once. Empty
    // rules give an empty name.
    std::string classFor(const std::string& rules);

    // CSS values.
    static std::string color(ui::Color color);
    static std::string font(ui::Font font);

    // How many generated classes the sheet holds.
    std::size_t size() const { return classes_.size(); }

private:
    GdkDisplay* display_;
    GtkCssProvider* provider_;
    std::string text_;
    std::unordered_map<std::string, std::string> classes_;
};

}
