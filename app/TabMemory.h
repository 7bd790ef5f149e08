#pragma once

#include "platform/ui/TabBarControllerDelegate.h"

#include <memory>

// Remembers the tab the user last picked, across launches, under "tab" in the
// app's settings. It is the tab bar controller's delegate, so it hears the
// user's choices only; the selection restored at launch is not written back.
class TabMemory final : public ui::TabBarControllerDelegate {
public:
    // The one instance, made on first use (at launch) and kept for the life
    // of the process. Main queue.
    static const std::shared_ptr<TabMemory>& shared();

    // Writes the tab bar controller's selectedIndex at once.
    void didSelect(ui::TabBarController& tabBarController, ui::ViewController& selected) override;

private:
    TabMemory() = default;
};
