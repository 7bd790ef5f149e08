#pragma once

#include "WebProcessPool.h"

#include <memory>

namespace ui {

class WebView;

// Where a web view keeps cookies, storage and caches. Default is the one
// persistent store that every view using it shares, kept across launches;
// NonPersistent lives in memory and goes with the process.
enum class WebsiteDataStore { Default, NonPersistent };

// How a view's pages reach their servers. System: through the proxy the
// desktop names (its proxy settings, else the environment's proxy
// variables), as the desktop's browser does. None: always directly, for
// pages on the local network, which no proxy can reach and whose addresses
// a proxy has no business learning.
enum class NetworkProxy { System, None };

// Which kinds of media wait for a user gesture before they may play.
enum class AudiovisualMediaTypes { None, Audio, Video, All };

struct WebPreferences {
    // Scripts may open windows (window.open) without a user gesture.
    bool javaScriptCanOpenWindowsAutomatically = false;
};

// How a web view is set up; read once, when the view is made, and kept by the
// view unchanged (WebView::configuration()). A plain value: copies share the
// process pool. A fresh configuration is the cautious one: a pool of its own,
// the persistent store, media full screen only and after a gesture, no
// windows without a gesture.
struct WebViewConfiguration {
    // Never null in a configuration given to a view; a fresh configuration
    // has a pool of its own.
    std::shared_ptr<WebProcessPool> processPool = std::make_shared<WebProcessPool>();
    WebsiteDataStore websiteDataStore = WebsiteDataStore::Default;
    // Views of one store and one proxy choice share their cookies and
    // storage; a view that goes directly keeps a store apart from the
    // others' (a proxy setting belongs to a whole store).
    NetworkProxy proxy = NetworkProxy::System;
    // Video plays in the page rather than only full screen.
    bool allowsInlineMediaPlayback = false;
    AudiovisualMediaTypes mediaTypesRequiringUserActionForPlayback = AudiovisualMediaTypes::All;
    WebPreferences preferences;
    // Views of one pool that all set this share one web process, as a window
    // shares its opener's: pages that trust each other (the app's own
    // sites), which then cost one process instead of one each. A view
    // without it gets a process of its own.
    bool sharesWebProcess = false;

    // Set only by an engine, on the configuration it hands to
    // UIDelegate::createWebView: the view that opened the window. The new
    // window's view must be made related to its opener (same web process, so
    // the opener can script it), which is why the delegate passes this
    // configuration on unchanged. App code never sets it.
    std::weak_ptr<WebView> relatedWebView;
};

}
