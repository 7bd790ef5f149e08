/*
 * Translates a GError into the ui::WebError codes of the URL error domain. webErrorFrom() goes by
 * the error's domain, and by its code where the domain alone does not settle it, handing I/O
 * errors to fromIOError(). What neither of them recognises passes through engineError() with its
 * own code and domain name.
 */
#include "WebErrors.h"

#include <gio/gio.h>
#include <webkit/webkit.h>

namespace gtkui {

namespace {

ui::WebError urlError(int code)
{
    return { code, ui::WebError::urlErrorDomain };
}

ui::WebError engineError(const GError& error)
{
    // The number means something only beside its domain: G_IO_ERROR_PERMISSION_DENIED becomes 14
    // with GLib's name for the I/O domain.
    return { error.code, g_quark_to_string(error.domain) };
}

ui::WebError fromIOError(const GError& error)
{
    switch (error.code) {
    case G_IO_ERROR_CANCELLED:
        return urlError(ui::WebError::cancelledCode);
    case G_IO_ERROR_TIMED_OUT:
        return timedOutError();
    case G_IO_ERROR_CONNECTION_REFUSED:
    // GLib gives G_IO_ERROR_CONNECTION_CLOSED the same value, so a connection closed by the peer
    // arrives here too, and a separate case for it would not compile.
    case G_IO_ERROR_BROKEN_PIPE:
    case G_IO_ERROR_HOST_UNREACHABLE:
        return urlError(ui::WebError::cannotConnectToHostCode);
    case G_IO_ERROR_NETWORK_UNREACHABLE:
        return urlError(ui::WebError::notConnectedToInternetCode);
    case G_IO_ERROR_NOT_FOUND:
        return urlError(ui::WebError::cannotFindHostCode);
    default:
        return engineError(error);
    }
}

}

ui::WebError timedOutError()
{
    return urlError(ui::WebError::timedOutCode);
}

ui::WebError untrustedCertificateError()
{
    return urlError(ui::WebError::serverCertificateUntrustedCode);
}

ui::WebError webErrorFrom(const GError& error)
{
    // Codes are numbered per domain, so a code is compared only together with its domain. No error
    // matches two of these tests, so their order decides nothing.
    if (error.domain == WEBKIT_NETWORK_ERROR && error.code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return urlError(ui::WebError::cancelledCode);
    if (error.domain == G_TLS_ERROR)
        return untrustedCertificateError();
    if (error.domain == G_IO_ERROR)
        return fromIOError(error);
    if (error.domain == G_RESOLVER_ERROR)
        return urlError(ui::WebError::cannotFindHostCode);
    if (error.domain == WEBKIT_NETWORK_ERROR && error.code == WEBKIT_NETWORK_ERROR_TRANSPORT)
        return urlError(ui::WebError::cannotConnectToHostCode);
    if (error.domain == WEBKIT_NETWORK_ERROR && error.code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL)
        return urlError(ui::WebError::unsupportedURLCode);
    if (error.domain == WEBKIT_NETWORK_ERROR && error.code == WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST)
        return urlError(ui::WebError::fileDoesNotExistCode);
    if (error.domain == WEBKIT_POLICY_ERROR)
        return urlError(ui::WebError::stoppedByPolicyCode);
    // Network errors not picked out above, such as WEBKIT_NETWORK_ERROR_FAILED, keep WebKit's own
    // number.
    return engineError(error);
}

}
