#include "Button.h"

namespace ui {

std::optional<std::string> Button::title(ControlState state) const
{
    if (auto it = titles_.find(state); it != titles_.end())
        return it->second;
    if (auto it = titles_.find(ControlState::Normal); it != titles_.end())
        return it->second;
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, ControlState state)
{
    if (title)
        titles_[state] = std::move(*title);
    else
        titles_.erase(state);
    propertyChanged(ViewProperty::Title);
}

std::optional<Color> Button::titleColor(ControlState state) const
{
    if (auto it = titleColors_.find(state); it != titleColors_.end())
        return it->second;
    if (auto it = titleColors_.find(ControlState::Normal); it != titleColors_.end())
        return it->second;
    return std::nullopt;
}

void Button::setTitleColor(std::optional<Color> color, ControlState state)
{
    if (color)
        titleColors_[state] = *color;
    else
        titleColors_.erase(state);
    propertyChanged(ViewProperty::TitleColor);
}

ControlState Button::currentState() const
{
    return isEnabled() ? ControlState::Normal : ControlState::Disabled;
}

std::string Button::currentTitle() const
{
    return title(currentState()).value_or(std::string());
}

std::optional<Color> Button::currentTitleColor() const
{
    return titleColor(currentState());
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
