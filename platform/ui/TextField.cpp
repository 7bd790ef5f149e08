/*
 * Stores the field's text and input settings, announcing each under its own property once the new
 * value is in place. The announcement is made even when the value is the same as before.
 */
#include "TextField.h"

namespace ui {

void TextField::setText(std::string text)
{
    text_ = std::move(text);
    propertyChanged(ViewProperty::Text);
}

void TextField::setPlaceholder(std::optional<std::string> placeholder)
{
    placeholder_ = std::move(placeholder);
    propertyChanged(ViewProperty::Placeholder);
}

void TextField::setKeyboardType(KeyboardType type)
{
    keyboardType_ = type;
    propertyChanged(ViewProperty::KeyboardType);
}

void TextField::setTextAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    propertyChanged(ViewProperty::TextAlignment);
}

void TextField::setFont(Font font)
{
    font_ = font;
    propertyChanged(ViewProperty::Font);
}

}
