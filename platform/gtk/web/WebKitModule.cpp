// The entry of the web engine module, which the app loads at run time once
// its first frame is drawn (DeferredWebEngine).
#include "WebKitEngine.h"

#include "platform/gtk/DeferredWebEngine.h"

#include <gmodule.h>

extern "C" G_MODULE_EXPORT gtkui::DeferredWebEngine::Maker zel_nivra_webkit_open(const char* appFolder,
                                                                               const gtkui::DesktopTexts::CaptureQuestion& captureQuestion)
{
    gtkui::WebKitEngine::install(appFolder, captureQuestion);
    return &gtkui::WebKitEngine::makeInside;
}
