/*
 * Stores a view's corner and border looks; each setter ends in changed(), which reports one shared
 * property on the owning view.
 */
#include "Layer.h"

#include "View.h"

namespace ui {

void Layer::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    changed();
}

void Layer::setBorderWidth(double width)
{
    borderWidth_ = width;
    changed();
}

void Layer::setBorderColor(std::optional<Color> color)
{
    borderColor_ = color;
    changed();
}

void Layer::changed()
{
    view_.propertyChanged(ViewProperty::Layer);
}

}
