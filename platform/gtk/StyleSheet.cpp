#include "StyleSheet.h"

#include <cstdio>

namespace gtkui {

namespace {

// A CSS pixel in CSS points at the default 96 dpi.
constexpr double pointsPerPixel = 0.75;

// Resets of the theme where our looks replace it, and the fixed looks of the
// window's own parts. Points of the app are CSS pixels, but font sizes are in
// CSS points (3/4 of a pixel at 96 dpi), the one unit GTK scales by the
// desktop's text scaling (gtk-xft-dpi): at the default scaling they are the
// same sizes, and with larger text the app's texts grow like the desktop's.
//
// The focus ring is light blue, at least 4 : 1 against every background it
// is drawn on (the window's bg 11 : 1, the accent button 4.1 : 1, an alert
// 8 : 1): WCAG's non-text contrast asks 3 : 1, which the theme's half
// transparent accent (about 2.2 : 1 on bg) is not.
constexpr const char* baseRules = R"css(
window.zel-window { background-color: black; }
*:focus-visible { outline-color: rgb(170, 200, 255); outline-style: solid; outline-width: 2px; }

.zel-button {
  background-image: none; background-color: transparent; box-shadow: none; text-shadow: none;
  min-height: 0; min-width: 0; padding: 0; border: 0 solid transparent; border-radius: 0;
  color: rgb(10, 132, 255); font-size: 11.25pt; font-weight: 400;
}
.zel-button:hover { background-image: image(alpha(white, 0.06)); }
.zel-button:active { opacity: 0.6; }
.zel-button > label { padding: 0; }

.zel-segmented { background-color: rgba(118, 118, 128, 0.24); border-radius: 9px; padding: 2px; }
.zel-segmented > button {
  background-image: none; background-color: transparent; border: none; box-shadow: none; text-shadow: none;
  border-radius: 7px; min-height: 0; min-width: 0; padding: 0 8px; font-size: 9.75pt;
}
.zel-segmented > button:hover { background-image: image(alpha(white, 0.05)); }
.zel-segmented > button:checked { background-color: rgb(99, 99, 102); }

.zel-tabbar { border-top: 1px solid rgba(255, 255, 255, 0.07); padding: 5px 0 7px; }
.zel-tabbar > button {
  background-image: none; background-color: transparent; border: none; box-shadow: none; text-shadow: none;
  border-radius: 0; min-height: 0; min-width: 0; padding: 0; outline-offset: -3px;
}
.zel-tabbar > button label { font-size: 7.5pt; font-weight: 500; margin-top: 2px; }

.zel-scrim { background-color: rgba(0, 0, 0, 0.45); }

.zel-alert {
  background-color: rgb(44, 44, 46); color: white; border-radius: 14px;
  box-shadow: 0 10px 30px rgba(0, 0, 0, 0.55), 0 0 0 1px rgba(255, 255, 255, 0.06);
}
.zel-alert-content { padding: 20px 16px 18px; }
.zel-alert-title { font-size: 12.75pt; font-weight: 700; }
.zel-alert-message { font-size: 9.75pt; }
.zel-alert-content > entry { font-size: 10.5pt; min-height: 30px; }
.zel-alert-buttons { border-top: 1px solid rgba(255, 255, 255, 0.12); }
.zel-alert-buttons > button, .zel-sheet-actions > button {
  background-image: none; background-color: transparent; border: none; box-shadow: none; text-shadow: none;
  border-radius: 0; min-height: 44px; padding: 0 12px; font-size: 12pt; color: rgb(10, 132, 255);
}
.zel-alert-buttons > button:hover, .zel-sheet-actions > button:hover { background-image: image(alpha(white, 0.07)); }
.zel-alert-buttons.horizontal > button + button { border-left: 1px solid rgba(255, 255, 255, 0.12); }
.zel-alert-buttons.vertical > button + button { border-top: 1px solid rgba(255, 255, 255, 0.12); }
.zel-alert-buttons > button.cancel, .zel-sheet-actions > button.cancel { font-weight: 700; }
.zel-alert-buttons > button.destructive, .zel-sheet-actions > button.destructive { color: rgb(255, 69, 58); }

.zel-action-sheet { padding: 0; }
.zel-action-sheet > contents { padding: 6px 0; min-width: 220px; }
.zel-sheet-heading { padding: 6px 14px 8px; font-size: 9.75pt; color: alpha(currentColor, 0.7); }
.zel-sheet-actions > button { min-height: 40px; font-size: 11.25pt; }
.zel-sheet-actions > button > label { margin: 0; }

.zel-page-sheet {
  background-color: rgb(28, 28, 30); border-radius: 12px 12px 0 0;
  box-shadow: 0 -4px 24px rgba(0, 0, 0, 0.5);
}
.zel-sheet-grabber { min-width: 36px; min-height: 5px; border-radius: 3px; margin: 6px 0;
  background-color: rgba(255, 255, 255, 0.3); }
)css";

}

StyleSheet::StyleSheet(GdkDisplay* display)
    : display_(GDK_DISPLAY(g_object_ref(display))), provider_(gtk_css_provider_new()), text_(baseRules)
{
    load();
    gtk_style_context_add_provider_for_display(display_, GTK_STYLE_PROVIDER(provider_),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

StyleSheet::~StyleSheet()
{
    // The display holds a reference of its own to the provider, so dropping ours alone would leave
    // the rules in force.
    gtk_style_context_remove_provider_for_display(display_, GTK_STYLE_PROVIDER(provider_));
    g_object_unref(provider_);
    g_object_unref(display_);
}

std::string StyleSheet::classFor(const std::string& rules)
{
    if (rules.empty())
        return {};
    if (auto it = classes_.find(rules); it != classes_.end())
        return it->second;
    std::string name = "zel-s" + std::to_string(classes_.size() + 1);
    std::string selector = "." + name;
    std::string css;
    for (char c : rules) {
        if (c == '&')
            css += selector;
        else
            css += c;
    }
    text_ += css;
    text_ += '\n';
    loaded_ = false;
    if (batches_ == 0)
        load();
    classes_.emplace(rules, name);
    return name;
}

StyleSheet::Batch::~Batch()
{
    if (--sheet_.batches_ == 0 && !sheet_.loaded_)
        sheet_.load();
}

void StyleSheet::load()
{
    gtk_css_provider_load_from_data(provider_, text_.c_str(), static_cast<gssize>(text_.size()));
    loaded_ = true;
}

std::string StyleSheet::color(ui::Color color)
{
    char text[64];
    // Four significant digits for alpha: a fraction of 0.50196 is written as 0.502.
    std::snprintf(text, sizeof text, "rgba(%u, %u, %u, %.4g)", color.red(), color.green(), color.blue(),
                  color.alphaFraction());
    return text;
}

std::string StyleSheet::font(ui::Font font)
{
    char text[96];
    // A 17 point font gives "font-size: 12.75pt; font-weight: 400;". Weights other than bold all
    // come out as 400. These are bare declarations, so the caller puts them inside a rule's
    // braces.
    std::snprintf(text, sizeof text, "font-size: %gpt; font-weight: %d;", font.pointSize() * pointsPerPixel,
                  font.weight() == ui::FontWeight::Bold ? 700 : 400);
    return text;
}

}
