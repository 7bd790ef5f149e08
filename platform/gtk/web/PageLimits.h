#pragma once

#include <webkit/webkit.h>

namespace gtkui {

// What no page of the app may have, whatever it asks and whoever serves it:
// the screen to itself (fullscreen, pointer lock), a login (an HTTP
// authentication request goes on with no credential and no dialog, so the
// page gets the server's refusal, and nothing of it is stored), and the context menu's items that lead nowhere
// (ContextMenuFilter). A server-trust request is left to WebKit, which ends
// it in load-failed-with-tls-errors, where the engine judges it.
//
// WebKit asks for each of these on its own signal and, unanswered, shows its
// own dialog in English (logins, remembering the password in the keyring on
// a tick), or grants it (fullscreen, pointer lock).
class PageLimits {
public:
    // Applies the limits to a web view and its settings for as long as it
    // lives. Main queue only.
    static void apply(WebKitWebView* page);

    PageLimits() = delete;

private:
    static gboolean onEnterFullscreen(WebKitWebView*, gpointer) noexcept;
    static gboolean onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer) noexcept;
    static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest*, gpointer) noexcept;
    static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*, gpointer) noexcept;
};

}
