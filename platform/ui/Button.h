#pragma once

#include "Control.h"
#include "EdgeInsets.h"
#include "Font.h"

#include <map>
#include <optional>
#include <string>

namespace ui {

// A tappable title. A tap is the TouchUpInside event.
class Button : public Control {
public:
    // A state without its own title or colour shows the normal state's.
    std::optional<std::string> title(ControlState state) const;
    void setTitle(std::optional<std::string> title, ControlState state);
    std::optional<Color> titleColor(ControlState state) const;
    void setTitleColor(std::optional<Color> color, ControlState state);

    // What the button shows now: the disabled state's when disabled, else the
    // normal state's. Empty when it has no title.
    std::string currentTitle() const;
    std::optional<Color> currentTitleColor() const;

    // The title's font.
    Font font() const { return font_; }
    void setFont(Font font);

    // Space between the title and the button's edges.
    EdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(EdgeInsets insets);

private:
    ControlState currentState() const;

    std::map<ControlState, std::string> titles_;
    std::map<ControlState, Color> titleColors_;
    Font font_ = Font::systemFont(15);
    EdgeInsets contentEdgeInsets_;
};

}
