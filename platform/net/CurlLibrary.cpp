// The libcurl functions this library calls, defined here and forwarded to
// libcurl, which is opened by the first call instead of being linked.
//
// libcurl brings some thirty libraries of its own (two TLS stacks, LDAP,
// Kerberos, SSH, IDN); linked, mapping and binding them cost every start
// about 10 ms before main, while nothing the app draws first needs the
// network.
//
// While libcurl cannot be opened, each function fails as libcurl does for a
// handle it cannot make (no handle, an error code), so requests fail with a
// transport error and nothing crashes.
#include "CurlHandle.h"

#include "platform/loader/SharedLibrary.h"

#include <curl/curl.h>

#include <cstdarg>

namespace platform::curl {

// libcurl's ABI name since 2006; the -dev package's headers are for it.
const char* const libraryName = "libcurl.so.4";

}

namespace {

#define ZEL_CURL_FUNCTIONS(X) \
    X(curl_global_init)       \
    X(curl_free)              \
    X(curl_easy_init)         \
    X(curl_easy_cleanup)      \
    X(curl_easy_setopt)       \
    X(curl_easy_getinfo)      \
    X(curl_easy_strerror)     \
    X(curl_multi_init)        \
    X(curl_multi_cleanup)     \
    X(curl_multi_setopt)      \
    X(curl_multi_add_handle)  \
    X(curl_multi_remove_handle) \
    X(curl_multi_perform)     \
    X(curl_multi_poll)        \
    X(curl_multi_wakeup)      \
    X(curl_multi_info_read)   \
    X(curl_slist_append)      \
    X(curl_slist_free_all)    \
    X(curl_url)               \
    X(curl_url_cleanup)       \
    X(curl_url_get)           \
    X(curl_url_set)

struct Functions {
#define ZEL_CURL_SLOT(name) decltype(&::name) name = nullptr;
    ZEL_CURL_FUNCTIONS(ZEL_CURL_SLOT)
#undef ZEL_CURL_SLOT
};

// libcurl's functions, or none when it or one of them cannot be found.
const Functions* functions()
{
    return platform::SharedLibrary::functions<Functions>(platform::curl::libraryName,
        [](const platform::SharedLibrary& library, Functions& table) {
#define ZEL_CURL_FIND(name) library.find(table.name, #name) &&
            return ZEL_CURL_FUNCTIONS(ZEL_CURL_FIND) true;
#undef ZEL_CURL_FIND
        });
}

// Passes on the one argument of an option, read as the type libcurl reads
// for the option's number.
template <typename Code, typename Handle, typename Option>
Code setOption(Code (*set)(Handle*, Option, ...), Handle* handle, Option option, va_list arguments)
{
    if (option < CURLOPTTYPE_OBJECTPOINT)
        return set(handle, option, va_arg(arguments, long));
    if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        return set(handle, option, va_arg(arguments, curl_off_t));
    // Data, strings, lists, callbacks and blobs are all passed as pointers.
    return set(handle, option, va_arg(arguments, void*));
}

}

bool platform::curl::isAvailable()
{
    return functions() != nullptr;
}

// Hidden, so that only this library's calls come here: libraries that link
// libcurl themselves keep binding to it.
#pragma GCC visibility push(hidden)
extern "C" {

CURLcode curl_global_init(long flags)
{
    auto* curl = functions();
    return curl ? curl->curl_global_init(flags) : CURLE_FAILED_INIT;
}

void curl_free(void* pointer)
{
    if (auto* curl = functions())
        curl->curl_free(pointer);
}

CURL* curl_easy_init()
{
    auto* curl = functions();
    return curl ? curl->curl_easy_init() : nullptr;
}

void curl_easy_cleanup(CURL* easy)
{
    if (auto* curl = functions())
        curl->curl_easy_cleanup(easy);
}

// The parentheses keep the headers' argument-counting macros off the name.
CURLcode(curl_easy_setopt)(CURL* easy, CURLoption option, ...)
{
    auto* curl = functions();
    if (!curl)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode code = setOption(curl->curl_easy_setopt, easy, option, arguments);
    va_end(arguments);
    return code;
}

// Every kind of information is written through a pointer.
CURLcode(curl_easy_getinfo)(CURL* easy, CURLINFO info, ...)
{
    auto* curl = functions();
    if (!curl)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    CURLcode code = curl->curl_easy_getinfo(easy, info, va_arg(arguments, void*));
    va_end(arguments);
    return code;
}

const char* curl_easy_strerror(CURLcode code)
{
    auto* curl = functions();
    return curl ? curl->curl_easy_strerror(code) : "libcurl could not be opened";
}

CURLM* curl_multi_init()
{
    auto* curl = functions();
    return curl ? curl->curl_multi_init() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    auto* curl = functions();
    return curl ? curl->curl_multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode(curl_multi_setopt)(CURLM* multi, CURLMoption option, ...)
{
    auto* curl = functions();
    if (!curl)
        return CURLM_BAD_HANDLE;
    va_list arguments;
    va_start(arguments, option);
    CURLMcode code = setOption(curl->curl_multi_setopt, multi, option, arguments);
    va_end(arguments);
    return code;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy)
{
    auto* curl = functions();
    return curl ? curl->curl_multi_add_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy)
{
    auto* curl = functions();
    return curl ? curl->curl_multi_remove_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    auto* curl = functions();
    return curl ? curl->curl_multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs, int* ready)
{
    auto* curl = functions();
    return curl ? curl->curl_multi_poll(multi, extra, extraCount, timeoutMs, ready) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wakeup(CURLM* multi)
{
    auto* curl = functions();
    return curl ? curl->curl_multi_wakeup(multi) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
    auto* curl = functions();
    return curl ? curl->curl_multi_info_read(multi, queued) : nullptr;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    auto* curl = functions();
    return curl ? curl->curl_slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    if (auto* curl = functions())
        curl->curl_slist_free_all(list);
}

CURLU* curl_url()
{
    auto* curl = functions();
    return curl ? curl->curl_url() : nullptr;
}

void curl_url_cleanup(CURLU* url)
{
    if (auto* curl = functions())
        curl->curl_url_cleanup(url);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** text, unsigned int flags)
{
    auto* curl = functions();
    return curl ? curl->curl_url_get(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags)
{
    auto* curl = functions();
    return curl ? curl->curl_url_set(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

}
#pragma GCC visibility pop
