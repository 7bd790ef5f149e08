#pragma once

#include "View.h"

#include <memory>

namespace ui {

class RefreshControl;

// A view whose content may be larger than itself and scrolls. Constraints to
// contentLayoutGuide() size the content; constraints to frameLayoutGuide()
// tie content to the visible frame (so a column as wide as the frame scrolls
// only vertically).
class ScrollView : public View {
public:
    ScrollView();
    ~ScrollView() override;

    LayoutGuide& contentLayoutGuide() { return *contentGuide_; }
    LayoutGuide& frameLayoutGuide() { return *frameGuide_; }

    // The scroll view keeps it; null for none.
    const std::shared_ptr<RefreshControl>& refreshControl() const { return refreshControl_; }
    void setRefreshControl(std::shared_ptr<RefreshControl> control);

private:
    std::shared_ptr<LayoutGuide> contentGuide_;
    std::shared_ptr<LayoutGuide> frameGuide_;
    std::shared_ptr<RefreshControl> refreshControl_;
};

}
