/*
 * Clamps progress before storing and reporting it: 1.5 becomes 1, -0.2 becomes 0.
 */
#include "ProgressView.h"

#include <algorithm>

namespace ui {

void ProgressView::setProgress(float progress, Animated)
{
    progress_ = std::clamp(progress, 0.0f, 1.0f);
    propertyChanged(ViewProperty::Progress);
}

}
