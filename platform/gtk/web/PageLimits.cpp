#include "PageLimits.h"

#include "ContextMenuFilter.h"

namespace gtkui {

void PageLimits::apply(WebKitWebView* page)
{
    // Off in the settings, requestFullscreen() rejects at once; the signal
    // is refused too, for the video element's own button.
    webkit_settings_set_enable_fullscreen(webkit_web_view_get_settings(page), FALSE);
    g_signal_connect(page, "enter-fullscreen", G_CALLBACK(onEnterFullscreen), nullptr);
    g_signal_connect(page, "authenticate", G_CALLBACK(onAuthenticate), nullptr);
    g_signal_connect(page, "permission-request", G_CALLBACK(onPermissionRequest), nullptr);
    g_signal_connect(page, "context-menu", G_CALLBACK(onContextMenu), nullptr);
}

gboolean PageLimits::onEnterFullscreen(WebKitWebView*, gpointer) noexcept
{
    return TRUE;
}

gboolean PageLimits::onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) noexcept
{
    if (webkit_authentication_request_get_scheme(request) == WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED)
        return FALSE;
    // Going on with no credential, the page gets the server's own refusal
    // (its 401 page), as a browser shows it after a login is cancelled.
    webkit_authentication_request_set_can_save_credentials(request, FALSE);
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE;
}

// WebKit grants pointer lock to any page that asks, unless a handler says
// otherwise; the engine's own handler answers capture requests only.
gboolean PageLimits::onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) noexcept
{
    if (!WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request))
        return FALSE;
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean PageLimits::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) noexcept
{
    ContextMenuFilter::apply(menu);
    // Nothing left to offer: no menu at all rather than an empty one.
    return webkit_context_menu_get_n_items(menu) == 0;
}

}
