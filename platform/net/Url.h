#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An absolute, hierarchical URL ("scheme://host[:port]/path?query#fragment"),
// parsed and built by libcurl's URL API and kept in a normalised form:
// - scheme and host in lower case (the app compares them);
// - dot segments of the path resolved, also when their dots are written as
//   percent escapes ("%2e%2e"), because a server resolves those as well and a
//   prefix check on the text must see where the request really goes;
// - other percent escapes of unreserved characters decoded, which RFC 3986
//   counts as the same URL;
// - a port equal to the scheme's default left out of text().
// Forms without "//" (mailto:, about:) and texts that are not URLs at all are
// refused with std::nullopt, never with a crash. Any scheme is accepted here;
// HttpSession accepts only http and https.
//
// A plain value: copyable, and safe to use from any thread.
class Url {
public:
    // The URL-encoded pieces to build a URL from. path starts with "/" (or
    // is empty for "/"); query comes without its "?".
    struct Parts {
        std::string scheme;
        std::string host;
        std::optional<int> port;
        std::string path;
        std::optional<std::string> query;
    };

    [[nodiscard]] static std::optional<Url> parse(std::string_view text);
    [[nodiscard]] static std::optional<Url> build(const Parts& parts);

    // The whole normalised URL, fragment included.
    const std::string& text() const { return text_; }
    const std::string& scheme() const { return scheme_; }
    // Lower case; an IPv6 address keeps its brackets ("[::1]").
    const std::string& host() const { return host_; }
    // The port written in the URL, else the scheme's default (80 for http,
    // 443 for https), else none.
    std::optional<int> port() const { return port_; }
    // Normalised, percent escapes of reserved characters kept; at least "/"
    // for http and https.
    const std::string& path() const { return path_; }
    // Without the "?"; none when the URL has no "?", empty for a bare "?".
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

private:
    Url() = default;

    std::string text_;
    std::string scheme_;
    std::string host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}
