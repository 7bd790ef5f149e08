#pragma once

#include "Animated.h"
#include "View.h"

namespace ui {

// A thin bar filled to a fraction.
class ProgressView : public View {
public:
    // 0…1; values outside are clamped.
    float progress() const { return progress_; }
    void setProgress(float progress, Animated animated = Animated::No);

private:
    float progress_ = 0;
};

}
