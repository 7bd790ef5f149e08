#pragma once

#include "Rect.h"

#include <memory>
#include <optional>

namespace ui {

class View;

// Where a controller presented as a popover points. The renderer anchors the
// popover to sourceRect in sourceView's coordinates, or to the whole source
// view when no rectangle is set, or to the middle of the window when there is
// no source view either.
class PopoverPresentationController {
public:
    // Held weakly: the popover never keeps the view it points at.
    std::shared_ptr<View> sourceView() const { return sourceView_.lock(); }
    void setSourceView(const std::shared_ptr<View>& view) { sourceView_ = view; }

    const std::optional<Rect>& sourceRect() const { return sourceRect_; }
    void setSourceRect(std::optional<Rect> rect) { sourceRect_ = rect; }

private:
    std::weak_ptr<View> sourceView_;
    std::optional<Rect> sourceRect_;
};

}
