#include "NetworkSession.h"

#include "platform/dispatch/MainQueue.h"

#include <algorithm>

namespace gtkui {

namespace {

// A page may not write to the disk: the app offers no place to save to and
// no one to ask, and a file a page names and drops into the user's folder is
// half of a drop-then-open attack. WebKit would otherwise save it, with the
// page's name for it, in the Downloads folder without a word.
void refuseDownload(WebKitNetworkSession*, WebKitDownload* download, gpointer) noexcept
{
    webkit_download_cancel(download);
}

std::string folder(const char* base, std::string_view appFolder)
{
    // The copy supplies the terminating null that a string_view does not promise.
    GCharPtr path(g_build_filename(base, std::string(appFolder).c_str(), "web", nullptr));
    return path.get();
}

}

WebDataFolders WebDataFolders::forApp(std::string_view appFolder)
{
    return { folder(g_get_user_data_dir(), appFolder), folder(g_get_user_cache_dir(), appFolder) };
}

NetworkSession::NetworkSession(const WebDataFolders& folders, ui::NetworkProxy proxy)
    : NetworkSession(webkit_network_session_new(folders.data.c_str(), folders.cache.c_str()), proxy)
{
    // The cookie jar opens its file at once; WebKit makes its folders later.
    g_mkdir_with_parents(folders.data.c_str(), 0700);
    GCharPtr cookies(g_build_filename(folders.data.c_str(), "cookies.sqlite", nullptr));
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session_.get()), cookies.get(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

NetworkSession::NetworkSession(ui::NetworkProxy proxy)
    : NetworkSession(webkit_network_session_new_ephemeral(), proxy)
{
}

NetworkSession::NetworkSession(WebKitNetworkSession* session, ui::NetworkProxy proxy)
    : session_(session)
{
    g_signal_connect(session_.get(), "download-started", G_CALLBACK(refuseDownload), nullptr);
    webkit_network_session_set_persistent_credential_storage_enabled(session_.get(), FALSE);
    // The default mode is the desktop's proxy settings, with the
    // environment's variables where the desktop has none.
    if (proxy == ui::NetworkProxy::None)
        webkit_network_session_set_proxy_settings(session_.get(), WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
}

NetworkSession::~NetworkSession() = default;

void NetworkSession::acceptCertificate(const std::string& host, GTlsCertificate* certificate)
{
    ASSERT_MAIN_QUEUE();
    webkit_network_session_allow_tls_certificate_for_host(session_.get(), certificate, host.c_str());
    // Accepting the same pair again tells WebKit again but adds no second entry.
    if (!isAccepted(host, certificate))
        accepted_.emplace_back(host, refGObject(certificate));
}

bool NetworkSession::isAccepted(const std::string& host, GTlsCertificate* certificate) const
{
    ASSERT_MAIN_QUEUE();
    // Host and certificate must match together: a certificate accepted for "a.test" is still
    // refused for "b.test". Hosts compare exactly, so callers must pass one spelling, such as
    // lower case.
    return std::any_of(accepted_.begin(), accepted_.end(), [&](const auto& entry) {
        return entry.first == host && g_tls_certificate_is_same(entry.second.get(), certificate);
    });
}

}
