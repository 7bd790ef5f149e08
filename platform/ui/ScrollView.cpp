/*
 * Creates two layout guides that stay for the scroll view's lifetime and holds a replaceable
 * refresh control, announcing each replacement once it is stored.
 */
#include "ScrollView.h"

#include "RefreshControl.h"

namespace ui {

ScrollView::ScrollView()
    : contentGuide_(makeLayoutGuide(LayoutGuide::Kind::ScrollContent))
    , frameGuide_(makeLayoutGuide(LayoutGuide::Kind::ScrollFrame))
{
}

ScrollView::~ScrollView() = default;

void ScrollView::setRefreshControl(std::shared_ptr<RefreshControl> control)
{
    refreshControl_ = std::move(control);
    propertyChanged(ViewProperty::RefreshControl);
}

}
