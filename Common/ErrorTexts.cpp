/*
 * Maps a failure to one sentence by two separate routes: transport failures by their kind, page
 * load failures by domain and then code. Both end in a general sentence for what they do not
 * recognise, so callers get a text to show in every case. Nothing is stored, and each result is a
 * fresh string copied from a fixed text.
 */
#include "ErrorTexts.h"

#include "AppTexts.h"
#include "platform/web/WebError.h"

namespace texts = AppTexts::errors;
using Kind = platform::TransportError::Kind;

std::string transportErrorText(Kind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a kind added later. Until it gets a case, such a kind shares the general sentence with
    // Other.
    switch (kind) {
    case Kind::TimedOut:
        return texts::timedOut;
    case Kind::CannotConnect:
        return texts::cannotConnect;
    case Kind::HostUnreachable:
        return texts::hostUnreachable;
    case Kind::CannotFindHost:
        return texts::cannotFindHost;
    case Kind::TlsFailure:
        return texts::tlsFailure;
    case Kind::Cancelled:
        return texts::requestCancelled;
    case Kind::BadUrl:
        return texts::badUrl;
    case Kind::ConnectionLost:
        return texts::connectionLost;
    case Kind::TooLarge:
        return texts::tooLarge;
    case Kind::BadHeader:
        return texts::badHeader;
    case Kind::MissingLibrary:
        return texts::networkLibraryMissing;
    case Kind::Other:
        break;
    }
    return texts::unknownNetworkFailure;
}

namespace {

// The failures the web engines give the model's codes for.
std::string urlErrorText(int code)
{
    // These codes mean something only within urlErrorDomain, which webLoadErrorText checks before
    // calling. Some cases reuse the transport sentences, so a timeout reads the same on a page and
    // in a request.
    switch (code) {
    case ui::WebError::cancelledCode:
        return texts::pageLoadCancelled;
    case ui::WebError::timedOutCode:
        return texts::timedOut;
    case ui::WebError::cannotFindHostCode:
        return texts::cannotFindHost;
    case ui::WebError::cannotConnectToHostCode:
        return texts::cannotConnect;
    case ui::WebError::notConnectedToInternetCode:
        return texts::notConnectedToInternet;
    case ui::WebError::serverCertificateUntrustedCode:
        return texts::untrustedCertificate;
    case ui::WebError::unsupportedURLCode:
        return texts::unsupportedUrl;
    case ui::WebError::fileDoesNotExistCode:
        return texts::fileNotFound;
    case ui::WebError::stoppedByPolicyCode:
        return texts::stoppedByPolicy;
    case ui::WebError::engineUnavailableCode:
        return texts::webEngineMissing;
    default:
        return texts::pageNotLoaded;
    }
}

}

std::string transportErrorText(const platform::TransportError& error)
{
    // The library is named only when the failure carries its name; with an empty name the sentence
    // would have a gap, so the general one for the kind is used.
    if (error.kind == Kind::MissingLibrary && !error.library.empty())
        return texts::libraryNotOpened(error.library);
    return transportErrorText(error.kind);
}

std::string unopenedLibraryText(std::string_view library)
{
    return texts::libraryNotOpenedInside(library);
}

std::string webLoadErrorText(const ui::WebError& error)
{
    // The same number under another domain may stand for something else, so its code is not looked
    // at.
    if (error.domain == ui::WebError::urlErrorDomain)
        return urlErrorText(error.code);
    return texts::pageNotLoaded;
}
