#include "Label.h"

namespace ui {

// Labels hug their text a little more than plain views, so a label beside a
// plain view keeps its natural width unless told otherwise.
Label::Label() : View(layoutPriorityDefaultLow + 1) { }

Label::Label(std::string text) : Label()
{
    text_ = std::move(text);
}

void Label::setText(std::string text)
{
    text_ = std::move(text);
    propertyChanged(ViewProperty::Text);
}

void Label::setTextColor(std::optional<Color> color)
{
    textColor_ = color;
    propertyChanged(ViewProperty::TextColor);
}

void Label::setFont(Font font)
{
    font_ = font;
    propertyChanged(ViewProperty::Font);
}

void Label::setNumberOfLines(int lines)
{
    numberOfLines_ = lines;
    propertyChanged(ViewProperty::NumberOfLines);
}

void Label::setTextAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    propertyChanged(ViewProperty::TextAlignment);
}

}
