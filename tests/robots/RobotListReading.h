#pragma once

// What the robot tab's tests share: a fresh install's settings, and the list
// of remembered robots read as the user reads it.

#include <functional>
#include <string>
#include <vector>

class RobotTabController;

namespace ui {
class View;
}

namespace robottest {

// No robot remembered and none opened last, as after a fresh install.
void forgetRemembered();

// The robot list from top to bottom: each robot's button by its address, or
// the empty list's label by its text. Entries `shown` refuses are left out.
std::vector<std::string> listedRobots(const RobotTabController& tab,
                                      const std::function<bool(const ui::View&)>& shown = {});

}
