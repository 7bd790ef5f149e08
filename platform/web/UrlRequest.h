#pragma once

#include <chrono>
#include <string>

namespace ui {

// How a load may use the cache: by the protocol's own rules (HTTP's headers).
// Every page load of the app names this one policy, so it is the only one.
enum class RequestCachePolicy { UseProtocolCachePolicy };

// What the app asks a web view to load. A plain value.
struct UrlRequest {
    static constexpr std::chrono::milliseconds defaultTimeout { 60'000 };

    // The URL as text, exactly as given; the engine parses it. A text that is
    // no URL fails the load the way the engine fails any bad address.
    std::string url;
    RequestCachePolicy cachePolicy = RequestCachePolicy::UseProtocolCachePolicy;
    // How long the load may wait for the server without progress.
    std::chrono::milliseconds timeout = defaultTimeout;

    friend bool operator==(const UrlRequest&, const UrlRequest&) = default;
};

}
