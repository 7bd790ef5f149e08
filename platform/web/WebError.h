#pragma once

#include <string>

namespace ui {

// Why a load failed. Engines map their own errors onto these codes where one
// exists; other failures keep the engine's code and domain.
struct WebError {
    // The load was cancelled (a newer load replaced it, the user stopped it,
    // a delegate cancelled it). Not a failure worth telling anyone about.
    static constexpr int cancelledCode = -999;
    // Some common network failures, as negative codes beside cancelledCode.
    static constexpr int timedOutCode = -1001;
    static constexpr int cannotFindHostCode = -1003;
    static constexpr int cannotConnectToHostCode = -1004;
    static constexpr int notConnectedToInternetCode = -1009;
    static constexpr int serverCertificateUntrustedCode = -1202;

    static constexpr const char* urlErrorDomain = "url";

    int code = 0;
    std::string domain;
    // A sentence for the user, in the user's language where the engine has
    // one.
    std::string localizedDescription;
};

}
