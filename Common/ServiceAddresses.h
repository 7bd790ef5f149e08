#pragma once

#include "BuildSettings.h"

#include <string>

// Every address the app forms under the product web service's base URL.
// standard() is the deployment's service; tests may point one elsewhere.
struct ServiceAddresses {
    std::string baseUrl;

    static ServiceAddresses standard() { return { std::string(build::serviceBaseUrl) }; }

    // The support page, laid out for embedding in the app.
    std::string supportPage() const { return baseUrl + "/app/?embed=support"; }
    // Manifests and images of every product line live under this prefix.
    std::string firmwareBase() const { return baseUrl + "/firmware/"; }
};
