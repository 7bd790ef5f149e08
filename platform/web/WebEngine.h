#pragma once

#include "UrlRequest.h"

#include "platform/ui/Color.h"

#include <optional>
#include <string>

namespace ui {

// The thing behind a WebView that really loads and shows pages: the toolkit's
// web widget on the desktop, TestWebEngine (platform_web_testing) in headless
// tests. One engine per view, made by the installed factory inside the view's
// constructor (WebView::setEngineFactory) and destroyed with the view.
//
// The factory is given the view and its WebEngineClient. It reads the view's
// configuration() there (process pool, data store, media, window rules,
// relatedWebView), may keep references to both (the view outlives its
// engine) and may set the view's peer to its own widget, which the renderer
// then shows as the view. It must not call back into the view or the client
// before it returns. The view's settings (below) are pushed once, right
// after the factory returns, and again at each change.
//
// The view's scroll view (WebView::scrollView()) stands for the engine's own
// scrolling: its refresh control is the backend's to draw over the page, and
// a pull on the page reaches the model as UserInput::pullToRefresh on that
// scroll view.
//
// Every call is made by the view on the main queue. None reports to the
// client synchronously: what a call starts is reported later, from the
// engine's event handlers.
class WebEngine {
public:
    virtual ~WebEngine() = default;

    // Starts a main-frame navigation to the request (the client is asked
    // about it first, as for any navigation). Replaces a load in progress.
    virtual void load(const UrlRequest&) = 0;
    // Loads the current page again; nothing when there is none.
    virtual void reload() = 0;
    // One step back in the main frame's history; nothing when there is no
    // step back.
    virtual void goBack() = 0;
    virtual bool canGoBack() const = 0;
    // The address the main frame shows or is loading now; none before the
    // first load.
    virtual std::optional<std::string> url() const = 0;

    // None: the engine's own user agent.
    virtual void setCustomUserAgent(const std::optional<std::string>&) = 0;
    // Back and forward by a swipe (two-finger or touch) over the page.
    virtual void setAllowsBackForwardNavigationGestures(bool) = 0;
    // What shows where the page draws nothing (and before the first paint).
    // opaque false: the colour may be see-through; none: the engine's own.
    virtual void setBackground(std::optional<Color>, bool opaque) = 0;
    // Whether a developer may inspect the page (the web inspector).
    virtual void setInspectable(bool) = 0;
    // Shows the text in place of the page (none: the page again). The next
    // page that commits takes its place by itself.
    virtual void setPlaceholder(const std::optional<std::string>&) = 0;
};

}
