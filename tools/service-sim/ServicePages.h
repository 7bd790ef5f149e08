#pragma once

#include <string>

namespace sim {

// The HTML of the service's web pages: the product web site, its support
// page laid out for embedding, the server console and the assistant console.
// Each has a link within its site, a telephone link and a link to an outside
// messaging host, which is what the app's navigation rules act on.
class ServicePages {
public:
    // `externalHost` is the messaging host the outside link points at.
    explicit ServicePages(std::string externalHost);

    std::string website() const;
    std::string productPage() const;
    std::string supportPage() const;
    std::string guidePage() const;
    std::string console() const;
    std::string serverPage() const;
    std::string assistant() const;
    std::string chatPage() const;
    std::string popupPage() const;
    std::string notFound() const;

private:
    std::string externalLink(const std::string& path, const std::string& text) const;

    std::string externalHost_;
};

}
