/*
 * Flips the refreshing flag and reports it; neither method sends ValueChanged itself.
 */
#include "RefreshControl.h"

namespace ui {

void RefreshControl::beginRefreshing()
{
    refreshing_ = true;
    propertyChanged(ViewProperty::Refreshing);
}

void RefreshControl::endRefreshing()
{
    refreshing_ = false;
    propertyChanged(ViewProperty::Refreshing);
}

}
