#pragma once

#include <string_view>

// The keys of the app's settings (ZEL_Nivra::defaults()), each in one place.
// They name what users' settings files already hold, so a key never changes:
// a renamed key would lose what was stored under the old one.
namespace SettingsKeys {

// The index of the tab the user last picked (TabMemory).
inline constexpr std::string_view tab = "tab";
// The index of the site last chosen in the "Web" tab.
inline constexpr std::string_view site = "site";
// The addresses of the remembered robots, a text array.
inline constexpr std::string_view robots = "robots";
// The address of the robot last opened.
inline constexpr std::string_view lastRobot = "last_ip";
// The window's size and whether it is maximised (WindowMemory).
inline constexpr std::string_view window = "window";

}
