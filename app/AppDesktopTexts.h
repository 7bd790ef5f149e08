#pragma once

#include "platform/gtk/DesktopTexts.h"

// The words the GTK layer shows on the app's behalf, from the app's texts:
// what the app's main and the tests that show real windows give the renderer
// and the web engine.
gtkui::DesktopTexts appDesktopTexts();
