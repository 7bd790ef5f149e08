/*
 * Feeds errors from WebKit and GIO through two steps, the engine's conversion to a model error and
 * the app's choice of sentence, and compares the final text. Checking the pair together means a
 * code that one side produces and the other does not know shows up as a wrong sentence. No page or
 * network is needed.
 */
#include "platform/gtk/web/WebErrors.h"

#include "Common/ErrorTexts.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

namespace {

// A code means something only within its domain. GLib's domain names are calls that return a quark
// at run time, so a table of these cannot be a compile-time constant.
struct Case {
    GQuark domain;
    int code;
    const char* text;
};

// The engine names a failure and the app words it: together they must give
// the user the sentence for what WebKit reported.
TEST(WebKitErrorsTest, WebKitFailuresReachTheUserAsTheirSentence)
{
    // Several codes may share a sentence: refused, broken pipe and unreachable host all say the
    // server cannot be reached. Not found depends on where it came from, a missing file in one
    // domain and a missing server in another.
    const Case cases[] = {
        { WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "Đã huỷ tải trang." },
        { WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, "Không kết nối được tới máy chủ." },
        { WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, "Địa chỉ này không mở được trong ứng dụng." },
        { WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, "Không tìm thấy tệp." },
        { WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, "Không tải được trang." },
        { WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, "Không hiển thị được trang này." },
        { WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, "Không hiển thị được trang này." },
        { G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, "Chứng chỉ bảo mật của trang không đáng tin cậy." },
        { G_IO_ERROR, G_IO_ERROR_CANCELLED, "Đã huỷ tải trang." },
        { G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Hết thời gian chờ phản hồi." },
        { G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "Không kết nối được tới máy chủ." },
        { G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE, "Không kết nối được tới máy chủ." },
        { G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, "Không kết nối được tới máy chủ." },
        { G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, "Không có kết nối mạng." },
        { G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Không tìm thấy máy chủ." },
        { G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "Không tải được trang." },
        { G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "Không tìm thấy máy chủ." },
    };
    for (const auto& [domain, code, text] : cases) {
        // Lives on the stack and is not freed, so casting a literal to char* is harmless. Its
        // English message must not show up in the result.
        GError error { domain, code, const_cast<char*>("WebKit's own message") };
        EXPECT_EQ(webLoadErrorText(gtkui::webErrorFrom(error)), text) << g_quark_to_string(domain) << " " << code;
    }
    // These two failures are made by the engine itself and have no GError to convert.
    EXPECT_EQ(webLoadErrorText(gtkui::timedOutError()), "Hết thời gian chờ phản hồi.");
    EXPECT_EQ(webLoadErrorText(gtkui::untrustedCertificateError()), "Chứng chỉ bảo mật của trang không đáng tin cậy.");
}

}
