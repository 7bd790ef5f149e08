#pragma once

// Owners for libcurl's C resources, private to platform_net.

#include <curl/curl.h>

#include <memory>
#include <string>

namespace platform::curl {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct TextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
using Text = std::unique_ptr<char, TextDeleter>;

// The libcurl opened on first use (CurlLibrary.cpp): its ABI name, and
// whether it and every function this library calls were found, opening it if
// no call has yet. Any thread.
extern const char* const libraryName;
bool isAvailable();

// curl_global_init, done once per process whichever thread asks first. It is
// never undone: sessions may live until the process ends.
void initializeOnce();

}
