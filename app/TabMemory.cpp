#include "TabMemory.h"

#include "Common/AppSettings.h"
#include "Common/SettingsKeys.h"

#include "platform/ui/TabBarController.h"

const std::shared_ptr<TabMemory>& TabMemory::shared()
{
    static const auto* memory = new std::shared_ptr<TabMemory>(new TabMemory);
    return *memory;
}

void TabMemory::didSelect(ui::TabBarController& tabBarController, ui::ViewController&)
{
    // The controller's index, not the passed controller's position: the two
    // agree, and the index is what launch reads back. A write that fails
    // keeps the value in memory and goes to disk with the next write;
    // there is nothing to tell the user.
    ZEL_Nivra::defaults().setInteger(SettingsKeys::tab, tabBarController.selectedIndex());
}
