/*
 * Turns text or separate pieces into a normalised Url by way of a libcurl URL handle. parse()
 * decodes needless escapes, lets libcurl split the text, writes the lowered scheme and host back
 * into the handle and only then reads out the whole text and the remaining parts. build() fills a
 * handle from the pieces and passes its text to parse(), so both ways end in the same checks.
 */
#include "Url.h"

#include "CurlHandle.h"

#include <charconv>

namespace platform {

namespace {

bool isUnreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '-' || c == '.' || c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // No digit has a negative value, so the caller can tell "not hex" from the digit 0.
    return -1;
}

// Decodes the escapes of unreserved characters before the query, so that
// libcurl's dot-segment removal also sees "%2e%2e" as "..". RFC 3986 (6.2.2.2)
// counts both spellings as one URL; escapes of reserved characters stay.
std::string decodeUnreservedEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool inQuery = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // From the first "?" or "#" on, everything is copied unchanged, so escapes in the query
        // and fragment stay as written.
        if (c == '?' || c == '#')
            inQuery = true;
        // Two characters must follow the "%"; a cut-off escape at the end, such as "%2", is copied
        // as it is.
        if (!inQuery && c == '%' && i + 2 < text.size()) {
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%7E" gives 7 * 16 + 14 = 126, "~", and is decoded; "%2F" gives 47, "/", and
                // stays, since decoding it would add a path separator. The output is not scanned
                // again, so "%252e" stays "%252e" and is not decoded twice.
                char decoded = static_cast<char>(high * 16 + low);
                if (isUnreserved(decoded)) {
                    out += decoded;
                    i += 2;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

// Changes ASCII letters only and does not depend on the locale, unlike std::tolower.
std::string lowered(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// An absent part and a failed read both give std::nullopt; callers decide whether the part was
// required.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned int flags = 0)
{
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, flags) != CURLUE_OK || !raw)
        return std::nullopt;
    curl::Text owned(raw);
    return std::string(owned.get());
}

}

std::optional<Url> Url::parse(std::string_view text)
{
    // c_str() below would end at a NUL, and the rest of the text would be dropped without notice.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    curl::initializeOnce();
    curl::UrlHandle handle(curl_url());
    if (!handle)
        return std::nullopt;
    std::string input = decodeUnreservedEscapes(text);
    // Without this flag libcurl refuses schemes it has no support for.
    if (curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;

    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    auto host = part(handle.get(), CURLUPART_HOST);
    if (!scheme || scheme->empty() || !host || host->empty())
        return std::nullopt;
    // libcurl keeps the host as written; set it back lowered so that text()
    // agrees with host().
    Url url;
    url.scheme_ = lowered(std::move(*scheme));
    url.host_ = lowered(std::move(*host));
    if (curl_url_set(handle.get(), CURLUPART_SCHEME, url.scheme_.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK
        || curl_url_set(handle.get(), CURLUPART_HOST, url.host_.c_str(), 0) != CURLUE_OK)
        return std::nullopt;

    auto whole = part(handle.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
    if (!whole)
        return std::nullopt;
    url.text_ = std::move(*whole);
    // The opposite flag: with no port written, libcurl supplies the scheme's default, 443 for
    // https. A scheme without a known default leaves port_ empty.
    if (auto port = part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
        int value = 0;
        auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), value);
        if (error == std::errc() && end == port->data() + port->size() && value > 0)
            url.port_ = value;
    }
    url.path_ = part(handle.get(), CURLUPART_PATH).value_or("/");
    url.query_ = part(handle.get(), CURLUPART_QUERY);
    url.fragment_ = part(handle.get(), CURLUPART_FRAGMENT);
    return url;
}

std::optional<Url> Url::build(const Parts& parts)
{
    if (parts.scheme.empty() || parts.host.empty())
        return std::nullopt;
    // Port 0 and anything above 65535, such as 70000, are refused before the handle is touched.
    if (parts.port && (*parts.port < 1 || *parts.port > 65535))
        return std::nullopt;
    curl::initializeOnce();
    curl::UrlHandle handle(curl_url());
    if (!handle)
        return std::nullopt;
    CURLU* url = handle.get();
    if (curl_url_set(url, CURLUPART_SCHEME, parts.scheme.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK
        || curl_url_set(url, CURLUPART_HOST, parts.host.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    // curl_url_set() copies its argument, so the temporary string may die at the end of the
    // condition.
    if (parts.port && curl_url_set(url, CURLUPART_PORT, std::to_string(*parts.port).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    if (curl_url_set(url, CURLUPART_PATH, parts.path.empty() ? "/" : parts.path.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    if (parts.query && curl_url_set(url, CURLUPART_QUERY, parts.query->c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto text = part(url, CURLUPART_URL);
    if (!text)
        return std::nullopt;
    // Setting parts checks little; parsing the result checks and normalises
    // it the same way as any other text.
    return parse(*text);
}

}
