#pragma once

#include "Color.h"

#include <optional>

namespace ui {

class View;

// The drawing attributes of a view's backing layer that the app sets: a
// rounded, bordered rectangle. Owned by its view; changes reach the renderer
// as ViewProperty::Layer of that view.
class Layer {
public:
    explicit Layer(View& view) : view_(view) { }
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);

    // Unset draws the border black, as the platform does.
    std::optional<Color> borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<Color> color);

private:
    void changed();

    View& view_;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    std::optional<Color> borderColor_;
};

}
