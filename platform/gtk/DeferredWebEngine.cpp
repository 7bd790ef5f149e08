#include "DeferredWebEngine.h"

#include "WidgetPeer.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/web/WebEngineClient.h"
#include "platform/web/WebError.h"
#include "platform/web/WebView.h"

#include <gmodule.h>

#include <utility>
#include <vector>

namespace gtkui {

namespace {

struct Loader {
    std::string modulePath;
    std::string appFolder;
    DesktopTexts::CaptureQuestion captureQuestion;
    std::function<void()> loaded;
    bool frameDrawn = false;
    // Says that opening was tried, not that it worked: after a failure this is true and maker
    // stays null, which is how later calls fail without trying again.
    bool opened = false;
    DeferredWebEngine::Maker maker = nullptr;
    // Engines that have a page to load and wait for the first frame.
    std::vector<platform::WeakPtr<DeferredWebEngine>> waiting;
};

Loader& loader()
{
    // Never deleted, so the record is still there for code that runs while the process's static
    // objects are being destroyed.
    static auto* shared = new Loader;
    return *shared;
}

// Opens the module once; a module that cannot be opened is logged once, and
// every load then fails with moduleMissing().
DeferredWebEngine::Maker openModule()
{
    auto& state = loader();
    if (state.opened)
        return state.maker;
    state.opened = true;
    GModule* module = g_module_open(state.modulePath.c_str(), G_MODULE_BIND_LOCAL);
    gpointer entry = nullptr;
    // Three cases end here: the library did not open, it has no such symbol, or the symbol is
    // null. Only the last two leave a module to close.
    if (!module || !g_module_symbol(module, DeferredWebEngine::moduleEntryName, &entry) || !entry) {
        g_warning("The web engine module %s could not be loaded: %s", state.modulePath.c_str(), g_module_error());
        if (module)
            g_module_close(module);
        return nullptr;
    }
    // The module's code stays in use for the rest of the process.
    g_module_make_resident(module);
    state.maker = reinterpret_cast<DeferredWebEngine::ModuleEntry>(entry)(state.appFolder.c_str(), state.captureQuestion);
    // The maker is stored before this runs, so a callback that leads back here gets it. The
    // exchange empties the slot first, which limits the callback to one run and frees what it
    // captured.
    if (state.loaded)
        std::exchange(state.loaded, {})();
    return state.maker;
}

ui::WebError moduleMissing()
{
    return { .code = ui::WebError::engineUnavailableCode, .domain = ui::WebError::urlErrorDomain };
}

}

void DeferredWebEngine::install(std::string modulePath, std::string appFolder, DesktopTexts::CaptureQuestion captureQuestion,
                                std::function<void()> loaded)
{
    auto& state = loader();
    // Clears the flags and the waiting list too, so this belongs before firstFrameDrawn(): called
    // after it, frameDrawn would be false again and new loads would queue for another call.
    state = {};
    state.modulePath = std::move(modulePath);
    state.appFolder = std::move(appFolder);
    state.captureQuestion = std::move(captureQuestion);
    state.loaded = std::move(loaded);
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    ui::WebView::setEngineFactory([](ui::WebView& view, ui::WebEngineClient& client) -> std::unique_ptr<ui::WebEngine> {
        return std::unique_ptr<ui::WebEngine>(new DeferredWebEngine(view, client));
    });
}

void DeferredWebEngine::firstFrameDrawn()
{
    ASSERT_MAIN_QUEUE();
    auto& state = loader();
    if (state.frameDrawn)
        return;
    state.frameDrawn = true;
    // The flag is set by now, so a load made from here on posts its own task and does not join the
    // list. A view destroyed while waiting leaves a null weak pointer and is skipped.
    for (auto& weak : std::exchange(state.waiting, {})) {
        if (auto* self = weak.get())
            self->makeEngineSoon();
    }
}

ui::WebEngine* DeferredWebEngine::loadedEngineOf(const ui::WebView& view)
{
    auto* deferred = dynamic_cast<DeferredWebEngine*>(&view.engine());
    return deferred ? deferred->engine_.get() : nullptr;
}

// A new box has a floating reference; sinking it makes it ours, so box_ stays valid until the
// destructor whatever becomes of the peer.
DeferredWebEngine::DeferredWebEngine(ui::WebView& view, ui::WebEngineClient& client)
    : view_(view)
    , client_(client)
    , box_(GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))))
{
    gtk_widget_set_hexpand(box_, TRUE);
    gtk_widget_set_vexpand(box_, TRUE);
    view.setPeer(std::make_unique<WidgetPeer>(box_));
}

// The engine goes first, while our reference still keeps alive the box its widget was put in.
DeferredWebEngine::~DeferredWebEngine()
{
    engine_.reset();
    g_object_unref(box_);
}

void DeferredWebEngine::makeEngineSoon()
{
    // A task of its own per view, so the window may draw between views.
    platform::MainQueue::shared().async([weak = weakFactory_.weakPtr()] {
        if (auto* self = weak.get())
            self->makeEngine();
    });
}

// May run more than once for a view, as each load after the first frame posts a task while no
// engine exists. With loads A and B made in a row, only B is kept; the first task loads it, or
// reports one failure, and the second finds nothing to do.
void DeferredWebEngine::makeEngine()
{
    if (engine_)
        return;
    Maker maker = openModule();
    if (!maker) {
        // The page the view was to show fails as a load does, so the user is
        // told rather than left before an empty view.
        if (std::exchange(pendingLoad_, std::nullopt))
            client_.didFailProvisionalNavigation(moduleMissing());
        return;
    }
    engine_ = maker(view_, client_, box_);
    // Settings go in before the load, so the first page is already requested with the right user
    // agent.
    engine_->setCustomUserAgent(userAgent_);
    engine_->setAllowsBackForwardNavigationGestures(gestures_);
    engine_->setBackground(background_, opaqueBackground_);
    engine_->setInspectable(inspectable_);
    if (auto request = std::exchange(pendingLoad_, std::nullopt))
        engine_->load(*request);
}

void DeferredWebEngine::load(const ui::UrlRequest& request)
{
    if (engine_)
        return engine_->load(request);
    // A later load replaces an earlier one still waiting; the earlier one is dropped without a
    // word to the client.
    pendingLoad_ = request;
    if (loader().frameDrawn)
        return makeEngineSoon();
    if (!waiting_) {
        waiting_ = true;
        loader().waiting.push_back(weakFactory_.weakPtr());
    }
}

void DeferredWebEngine::reload()
{
    // Before the engine, the page is still to be loaded: nothing to load again.
    if (engine_)
        engine_->reload();
}

void DeferredWebEngine::goBack()
{
    if (engine_)
        engine_->goBack();
}

bool DeferredWebEngine::canGoBack() const
{
    return engine_ && engine_->canGoBack();
}

std::optional<std::string> DeferredWebEngine::url() const
{
    if (engine_)
        return engine_->url();
    // Once a failed opening has taken the pending load, this gives nullopt again.
    if (pendingLoad_)
        return pendingLoad_->url;
    return std::nullopt;
}

// Stored as well as passed on, as in the setters down to setInspectable(): makeEngine() replays
// the stored values, and nothing reads them once the engine exists.
void DeferredWebEngine::setCustomUserAgent(const std::optional<std::string>& userAgent)
{
    userAgent_ = userAgent;
    if (engine_)
        engine_->setCustomUserAgent(userAgent);
}

void DeferredWebEngine::setAllowsBackForwardNavigationGestures(bool allows)
{
    gestures_ = allows;
    if (engine_)
        engine_->setAllowsBackForwardNavigationGestures(allows);
}

void DeferredWebEngine::setBackground(std::optional<ui::Color> color, bool opaque)
{
    background_ = color;
    opaqueBackground_ = opaque;
    if (engine_)
        engine_->setBackground(color, opaque);
}

void DeferredWebEngine::setInspectable(bool inspectable)
{
    inspectable_ = inspectable;
    if (engine_)
        engine_->setInspectable(inspectable);
}

// Before the engine there is no page for a text to stand in for.
void DeferredWebEngine::setPlaceholder(const std::optional<std::string>& text)
{
    if (engine_)
        engine_->setPlaceholder(text);
}

}
