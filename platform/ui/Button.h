#pragma once

#include "Control.h"
#include "EdgeInsets.h"
#include "Font.h"

#include <optional>
#include <string>

namespace ui {

// A tappable title. A tap is the TouchUpInside event.
class Button : public Control {
public:
    // The normal state's title and colour, what the button always shows:
    // the screens style no other state. The title is empty until set.
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    std::optional<Color> titleColor() const { return titleColor_; }
    void setTitleColor(std::optional<Color> color);

    // The title's font.
    Font font() const { return font_; }
    void setFont(Font font);

    // Space between the title and the button's edges.
    EdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(EdgeInsets insets);

private:
    std::string title_;
    std::optional<Color> titleColor_;
    Font font_ = Font::systemFont(15);
    EdgeInsets contentEdgeInsets_;
};

}
