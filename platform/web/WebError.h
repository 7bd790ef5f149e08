#pragma once

#include <string>

namespace ui {

// Why a load failed. Engines map their own errors onto these codes where one
// exists; other failures keep the engine's code and domain. It carries no
// text: the app words a failure by its code (webLoadErrorText).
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
    // What a page cannot be, whatever the network does: an address of a
    // scheme no engine loads, a file that is not there, a load the engine's
    // own policy stopped.
    static constexpr int unsupportedURLCode = -1002;
    static constexpr int fileDoesNotExistCode = -1100;
    static constexpr int stoppedByPolicyCode = -1102;
    // No engine could be started for the view at all.
    static constexpr int engineUnavailableCode = -2000;

    static constexpr const char* urlErrorDomain = "url";

    int code = 0;
    std::string domain;
};

}
