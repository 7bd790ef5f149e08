#pragma once

#include "Animated.h"
#include "View.h"

namespace ui {

enum class ProgressViewStyle { Default, Bar };

// A thin bar filled to a fraction.
class ProgressView : public View {
public:
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default) : style_(style) { }

    ProgressViewStyle progressViewStyle() const { return style_; }

    // 0…1; values outside are clamped.
    float progress() const { return progress_; }
    void setProgress(float progress, Animated animated = Animated::No);

private:
    ProgressViewStyle style_;
    float progress_ = 0;
};

}
