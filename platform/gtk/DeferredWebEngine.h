#pragma once

#include "DesktopTexts.h"

#include "platform/dispatch/WeakPtrFactory.h"
#include "platform/web/WebEngine.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class WebEngineClient;
class WebView;
}

namespace gtkui {

// The engine of a web view made before the web engine is loaded. Loading
// WebKit's library and making its first view are most of the app's work
// before its first frame, and a tab of native views needs neither: the app's
// web engine lives in a module of its own (zel-nivra-webkit.so), loaded once
// the first frame is drawn and a view has a page to load.
//
// Until then the view shows an empty box and its engine keeps what the view
// asked: its settings and the page to load. The first load of a view is
// kept until the first frame, then the module is loaded, the real engine is
// made with its widget in the box, and it is given the settings and the load.
// A view that never loads (a robot page not yet opened) never makes one.
// Views made once the module is loaded get the real engine at once: the
// module installs its own factory.
//
// Main queue only.
class DeferredWebEngine final : public ui::WebEngine {
public:
    // What the module makes for a view of this kind: the real engine, its
    // widget put in `box`.
    using Maker = std::unique_ptr<ui::WebEngine> (*)(ui::WebView& view, ui::WebEngineClient& client, GtkWidget* box);
    // The module's entry: installs its factory for the views made from now
    // on (data under the app's folder, the capture question in these words)
    // and returns the maker for the views made before.
    using ModuleEntry = Maker (*)(const char* appFolder, const DesktopTexts::CaptureQuestion& captureQuestion);
    static constexpr const char* moduleEntryName = "zel_nivra_webkit_open";

    // Makes every ui::WebView made from now on wait for the module at
    // `modulePath`, its data under `appFolder`, its capture question the
    // renderer's (GtkRenderer::Options). The app's main calls it once.
    // `loaded` runs once the module is, before its first engine is made. A
    // module that cannot be loaded fails each view's load, with the reason
    // in Vietnamese.
    static void install(std::string modulePath, std::string appFolder, DesktopTexts::CaptureQuestion captureQuestion,
                        std::function<void()> loaded = {});
    // The app has drawn its first frame: views that have a page to load get
    // their engine now, the others at their first load.
    static void firstFrameDrawn();

    // The real engine behind `view` once made, else null.
    static ui::WebEngine* loadedEngineOf(const ui::WebView& view);

    ~DeferredWebEngine() override;

    // WebEngine.
    void load(const ui::UrlRequest& request) override;
    void reload() override;
    void goBack() override;
    bool canGoBack() const override;
    std::optional<std::string> url() const override;
    void setCustomUserAgent(const std::optional<std::string>& userAgent) override;
    void setAllowsBackForwardNavigationGestures(bool allows) override;
    void setBackground(std::optional<ui::Color> color, bool opaque) override;
    void setInspectable(bool inspectable) override;
    void setPlaceholder(const std::optional<std::string>& text) override;

private:
    DeferredWebEngine(ui::WebView& view, ui::WebEngineClient& client);

    void makeEngineSoon();
    void makeEngine();

    ui::WebView& view_;
    ui::WebEngineClient& client_;
    GtkWidget* box_;
    std::unique_ptr<ui::WebEngine> engine_;
    // In the loader's list of engines waiting for the first frame.
    bool waiting_ = false;

    // What the view asked before the engine came.
    std::optional<ui::UrlRequest> pendingLoad_;
    std::optional<std::string> userAgent_;
    bool gestures_ = false;
    std::optional<ui::Color> background_;
    bool opaqueBackground_ = true;
    bool inspectable_ = false;

    // Late work comes back only while this lives.
    platform::WeakPtrFactory<DeferredWebEngine> weakFactory_ { this };
};

}
