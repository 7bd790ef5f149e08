#pragma once

#include "platform/net/TransportError.h"

#include <string>
#include <string_view>

namespace ui {
struct WebError;
}

// How the app words what went wrong below it, in the user's language: the
// platform names a failure (a kind, a code and domain), the app alone says it,
// with the sentences of AppTexts::errors.
// Pure; safe from any thread.

// A request that got no complete answer, as one short sentence that callers
// put after their own prefix ("Tải firmware thất bại: " + text).
std::string transportErrorText(const platform::TransportError& error);
// The same for a kind of failure, where no request was made.
std::string transportErrorText(platform::TransportError::Kind kind);

// A library of this machine that could not be opened, named inside a
// sentence of the caller's ("… (không mở được thư viện libcrypto.so.3)").
std::string unopenedLibraryText(std::string_view library);

// A page that failed to load, as one short sentence: the localized
// description of the failure, the app's words for its code and domain.
std::string webLoadErrorText(const ui::WebError& error);
