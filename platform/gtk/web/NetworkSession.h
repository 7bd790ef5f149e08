#pragma once

#include "GObjectPtr.h"

#include "platform/web/WebViewConfiguration.h"

#include <webkit/webkit.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gtkui {

// Where a persistent network session keeps its data (cookies, local storage,
// databases) and its caches.
struct WebDataFolders {
    std::string data;
    std::string cache;

    // The app's own folders: "web" under the user's data and cache folders
    // for the app (for example ~/.local/share/<app>/web and
    // ~/.cache/<app>/web).
    static WebDataFolders forApp(std::string_view appFolder);
};

// One WebKit network session (cookies, caches, connections) and the server
// certificates that a web view's delegate accepted in it. It cancels every
// download as it starts: no page writes a file. It keeps no login: WebKit's
// store of passwords in the keyring is off (PageLimits cancels every login
// request too). Its proxy is the desktop's (WebKit's default) or none at
// all. Every web view of a data store kind and proxy choice uses the same
// one; the engine makes them once.
//
// The record of accepted certificates exists because WebKit checks a
// certificate only when it opens a connection: a page it serves from its disk
// cache, or over a connection opened earlier, reaches the view with the
// certificate it once came with and no check at all. The engine holds every
// HTTPS page whose certificate failed the system's rules to this record when
// it commits (see WebKitEngine).
//
// Main queue only.
class NetworkSession {
public:
    // Kept in the folders across launches. Cookies are written to an SQLite
    // file there: without persistent cookie storage WebKit keeps them in
    // memory only and loses them at every restart.
    NetworkSession(const WebDataFolders& folders, ui::NetworkProxy proxy);
    // In memory only; gone with the process.
    explicit NetworkSession(ui::NetworkProxy proxy);
    ~NetworkSession();

    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;

    WebKitNetworkSession* session() const { return session_.get(); }

    // A delegate accepted this certificate (the server's leaf) for the host:
    // WebKit stops refusing it there, and pages that come with it pass the
    // check at commit.
    void acceptCertificate(const std::string& host, GTlsCertificate* certificate);
    bool isAccepted(const std::string& host, GTlsCertificate* certificate) const;

private:
    // Takes the session over, refuses its downloads and its logins' storage,
    // and sets its proxy.
    NetworkSession(WebKitNetworkSession* session, ui::NetworkProxy proxy);

    GObjectPtr<WebKitNetworkSession> session_;
    std::vector<std::pair<std::string, GObjectPtr<GTlsCertificate>>> accepted_;
};

}
