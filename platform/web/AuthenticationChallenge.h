#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The kinds of authentication a server may ask for, compared as text.
inline constexpr std::string_view authenticationMethodServerTrust = "server-trust";
inline constexpr std::string_view authenticationMethodHTTPBasic = "http-basic";
inline constexpr std::string_view authenticationMethodClientCertificate = "client-certificate";

// A certificate in its DER encoding.
using CertificateData = std::vector<std::uint8_t>;

// The certificates a TLS server presented, leaf (the server's own) first,
// then each issuer as the server sent them. The chain is what the server
// sent, not yet judged by anyone.
struct ServerTrust {
    std::vector<CertificateData> certificateChain;
    friend bool operator==(const ServerTrust&, const ServerTrust&) = default;
};

// What answers a challenge. Only one kind exists here: accepting the server's
// trust as it is, whatever a certificate authority would say of it.
struct Credential {
    static Credential forTrust(ServerTrust trust) { return Credential { std::move(trust) }; }
    ServerTrust trust;
    friend bool operator==(const Credential&, const Credential&) = default;
};

// What the delegate does with a challenge.
// - UseCredential: go on with the credential given (for a server trust: the
//   connection is accepted with exactly that leaf certificate);
// - PerformDefaultHandling: as if nobody had been asked (the engine judges a
//   server trust by its usual rules, so a self-signed certificate fails the
//   load; other methods get no credential);
// - Cancel: the load fails at once.
enum class AuthChallengeDisposition { UseCredential, PerformDefaultHandling, Cancel };

// A server asks the web view to authenticate. A plain value.
struct AuthenticationChallenge {
    // One of the authenticationMethod… texts.
    std::string authenticationMethod;
    // The server's host as the URL gave it, in lower case.
    std::string host;
    int port = 443;
    // Present with the server-trust method, when the engine could read the
    // server's certificates.
    std::optional<ServerTrust> serverTrust;
};

}
