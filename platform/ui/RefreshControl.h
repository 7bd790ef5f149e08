#pragma once

#include "Control.h"

namespace ui {

// The spinner a user pulls down from the top of a scroll view. A pull starts
// refreshing and sends ValueChanged; the app ends it with endRefreshing().
class RefreshControl : public Control {
public:
    bool isRefreshing() const { return refreshing_; }
    // Shows the spinner without an event, as when the app refreshes by itself.
    void beginRefreshing();
    void endRefreshing();

private:
    bool refreshing_ = false;
};

}
