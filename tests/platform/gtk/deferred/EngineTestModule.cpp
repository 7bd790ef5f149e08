// A stand-in for the web engine module: headless engines, each marking the
// box it is given, so a test sees when and where the real engine would come.
#include "platform/gtk/DeferredWebEngine.h"
#include "platform/web/TestWebEngine.h"
#include "platform/web/WebView.h"

#include <gmodule.h>

extern "C" G_MODULE_EXPORT gtkui::DeferredWebEngine::Maker zel_nivra_webkit_open(const char* appFolder,
                                                                               const gtkui::DesktopTexts::CaptureQuestion&)
{
    g_setenv("ZEL_TEST_MODULE_OPENED_FOR", appFolder, TRUE);
    ui::WebView::setEngineFactory([](ui::WebView& view, ui::WebEngineClient& client) -> std::unique_ptr<ui::WebEngine> {
        return std::make_unique<ui::TestWebEngine>(view, client);
    });
    return [](ui::WebView& view, ui::WebEngineClient& client, GtkWidget* box) -> std::unique_ptr<ui::WebEngine> {
        gtk_box_append(GTK_BOX(box), gtk_label_new("engine"));
        return std::make_unique<ui::TestWebEngine>(view, client);
    };
}
