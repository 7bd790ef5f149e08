/*
 * Stores each new value before reporting it through propertyChanged, so whoever reacts reads the
 * new state; a value equal to the old is reported too.
 */
#include "Button.h"

namespace ui {

void Button::setTitle(std::string title)
{
    title_ = std::move(title);
    propertyChanged(ViewProperty::Title);
}

void Button::setTitleColor(std::optional<Color> color)
{
    titleColor_ = color;
    propertyChanged(ViewProperty::TitleColor);
}

void Button::setFont(Font font)
{
    font_ = font;
    propertyChanged(ViewProperty::Font);
}

void Button::setContentEdgeInsets(EdgeInsets insets)
{
    contentEdgeInsets_ = insets;
    propertyChanged(ViewProperty::ContentEdgeInsets);
}

}
