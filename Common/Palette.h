#pragma once

#include "platform/ui/Color.h"

// The colours every screen shares. Fixed at compile time, so each exists
// once, before any thread can ask for it.
namespace ZEL_Nivra {

// Root views of the tab screens and the robot page, web view backgrounds,
// pills.
inline constexpr ui::Color bg { 7, 15, 32 };
// The tab bar, toolbars and bars, secondary and robot list buttons.
inline constexpr ui::Color card { 15, 27, 50 };
// Borders of pills and full-width buttons.
inline constexpr ui::Color line { 38, 56, 88 };
// The selected site segment and the robot tab's primary action.
inline constexpr ui::Color accent { 103, 52, 216 };
// Pill titles and headings.
inline constexpr ui::Color text { 241, 245, 255 };
// Unselected tabs and segments, status and hint labels.
inline constexpr ui::Color muted { 141, 155, 183 };

}
