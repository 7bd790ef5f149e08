/*
 * Translates GLib and WebKit load errors into the model's errors with Vietnamese text. The
 * function webErrorFrom picks by error domain first, because a code has meaning only within its
 * domain, and hands I/O errors to fromIOError. Failures without a model code keep their own code
 * and domain and get a general sentence.
 */
#include "WebErrors.h"

#include <gio/gio.h>
#include <webkit/webkit.h>

namespace gtkui {

namespace {

ui::WebError urlError(int code, const char* description)
{
    return { code, ui::WebError::urlErrorDomain, description };
}

ui::WebError cancelledError()
{
    return urlError(ui::WebError::cancelledCode, "Đã huỷ tải trang.");
}

ui::WebError cannotConnectError()
{
    return urlError(ui::WebError::cannotConnectToHostCode, "Không kết nối được tới máy chủ.");
}

// Expects an error from G_IO_ERROR; the codes below mean something else in other domains.
ui::WebError fromIOError(const GError& error)
{
    switch (error.code) {
    case G_IO_ERROR_CANCELLED:
        return cancelledError();
    case G_IO_ERROR_TIMED_OUT:
        return timedOutError();
    case G_IO_ERROR_CONNECTION_REFUSED:
    // GLib uses this same value for a closed connection, so a server that hangs up also counts as
    // unreachable.
    case G_IO_ERROR_BROKEN_PIPE:
    case G_IO_ERROR_HOST_UNREACHABLE:
        return cannotConnectError();
    case G_IO_ERROR_NETWORK_UNREACHABLE:
        return urlError(ui::WebError::notConnectedToInternetCode, "Không có kết nối mạng.");
    case G_IO_ERROR_NOT_FOUND:
        return urlError(ui::WebError::cannotFindHostCode, "Không tìm thấy máy chủ.");
    default:
        return { error.code, g_quark_to_string(error.domain), "Không tải được trang." };
    }
}

}

ui::WebError timedOutError()
{
    return urlError(ui::WebError::timedOutCode, "Hết thời gian chờ phản hồi.");
}

ui::WebError untrustedCertificateError()
{
    return urlError(ui::WebError::serverCertificateUntrustedCode, "Chứng chỉ bảo mật của trang không đáng tin cậy.");
}

ui::WebError webErrorFrom(const GError& error)
{
    // Cancellation arrives from WebKit here or from GIO in fromIOError. Both give cancelledCode,
    // which the engine compares with to keep quiet about a load its timer stopped.
    if (error.domain == WEBKIT_NETWORK_ERROR && error.code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return cancelledError();
    // The TLS code is dropped: a failed handshake reads as an untrusted certificate too.
    if (error.domain == G_TLS_ERROR)
        return untrustedCertificateError();
    if (error.domain == G_IO_ERROR)
        return fromIOError(error);
    if (error.domain == G_RESOLVER_ERROR)
        return urlError(ui::WebError::cannotFindHostCode, "Không tìm thấy máy chủ.");
    if (error.domain == WEBKIT_NETWORK_ERROR && error.code == WEBKIT_NETWORK_ERROR_TRANSPORT)
        return cannotConnectError();
    // From here only the sentence varies. An unknown protocol, for example, keeps WebKit's code
    // and domain but says that the address cannot be opened in the app.
    const char* description = "Không tải được trang.";
    if (error.domain == WEBKIT_POLICY_ERROR)
        description = "Không hiển thị được trang này.";
    else if (error.domain == WEBKIT_NETWORK_ERROR && error.code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL)
        description = "Địa chỉ này không mở được trong ứng dụng.";
    else if (error.domain == WEBKIT_NETWORK_ERROR && error.code == WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST)
        description = "Không tìm thấy tệp.";
    return { error.code, g_quark_to_string(error.domain), description };
}

}
