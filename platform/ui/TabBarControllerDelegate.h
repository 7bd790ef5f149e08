#pragma once

namespace ui {

class TabBarController;
class ViewController;

// Hears which tab the user picks.
class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;

    // Called on the main queue once for every tab the user selects (also the
    // one already selected), after selectedIndex() has changed. Never called
    // when the app sets the selection itself.
    virtual void didSelect(TabBarController& tabBarController, ViewController& selected) = 0;
};

}
