/*
 * Decides whether one request follows a redirect, and where to. mayFollow() needs no URL; target()
 * then vets the one given, and each followed() brings the limit nearer.
 */
#include "RedirectRule.h"

#include <utility>

namespace platform {

RedirectRule::RedirectRule(HttpRequest::Redirects redirects, std::function<bool(std::string_view url)> mayRedirectTo,
    const Url& start, bool hasBody)
    : follows_(redirects == HttpRequest::Redirects::Follow && !hasBody)
    , mayRedirectTo_(std::move(mayRedirectTo))
    , origin_(originOf(start))
{
}

bool RedirectRule::mayFollow() const
{
    return follows_ && followed_ < maxRedirects;
}

std::optional<Url> RedirectRule::target(std::string_view location) const
{
    auto next = Url::parse(location);
    if (!next || originOf(*next) != origin_ || !mayRedirectTo(*next))
        return std::nullopt;
    return next;
}

std::string RedirectRule::originOf(const Url& url)
{
    // The scheme counts, so a move from http to https on one host is refused.
    return url.scheme() + "://" + url.host() + ":" + std::to_string(url.port().value_or(0));
}

bool RedirectRule::mayRedirectTo(const Url& target) const noexcept
{
    if (!mayRedirectTo_)
        return true;
    try {
        return mayRedirectTo_(target.text());
    } catch (...) {
        // A throw counts as a refusal; leaving a noexcept function, it would end the program.
        return false;
    }
}

}
