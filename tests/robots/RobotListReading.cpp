/*
 * Gives the robot tab's tests a known starting point and a plain reading of the list: one helper
 * drops the two saved keys, the other turns the stack's views into texts in their arranged order.
 */
#include "RobotListReading.h"

#include "robots/RobotTabController.h"

#include "Common/AppSettings.h"
#include "Common/SettingsKeys.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"

#include <memory>

namespace robottest {

void forgetRemembered()
{
    auto& defaults = ZEL_Nivra::defaults();
    defaults.remove(SettingsKeys::robots);
    defaults.remove(SettingsKeys::lastRobot);
}

std::vector<std::string> listedRobots(const RobotTabController& tab, const std::function<bool(const ui::View&)>& shown)
{
    std::vector<std::string> listed;
    for (auto& view : tab.robotList()->arrangedSubviews()) {
        if (shown && !shown(*view))
            continue;
        // Label is tried first; a view that is no label and has no identifier adds nothing.
        if (auto label = std::dynamic_pointer_cast<ui::Label>(view))
            listed.push_back(label->text());
        else if (auto id = view->accessibilityIdentifier())
            listed.push_back(*id);
    }
    return listed;
}

}
