#pragma once

#include <chrono>
#include <string>

namespace ui {

// How a load may use the cache. UseProtocolCachePolicy follows the protocol's
// own rules (HTTP's headers), the default of every request;
// ReloadIgnoringLocalCacheData asks the server again, as the reload of a page
// whose web process died must.
enum class RequestCachePolicy { UseProtocolCachePolicy, ReloadIgnoringLocalCacheData };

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
