// The libcurl functions this library calls, defined here and forwarded to
// libcurl, which is opened on the first call instead of being linked.
//
// Why: libcurl brings some thirty libraries of its own (two TLS stacks,
// LDAP, Kerberos, SSH, IDN); mapping and binding them cost a process about
// 10 ms before main, on every start, while nothing the app draws first
// needs the network. Opened here, they are paid for by the first request.
//
// While libcurl cannot be opened, each function fails as libcurl does for a
// handle it cannot make (no handle, an error code), so requests fail with a
// transport error and nothing crashes.
#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdarg>
#include <type_traits>

namespace {

// libcurl's ABI name since 2006; the -dev package's headers are for it.
constexpr const char* libraryName = "libcurl.so.4";

#define ZEL_CURL_FUNCTIONS(X) \
    X(curl_global_init)       \
    X(curl_free)              \
    X(curl_easy_init)         \
    X(curl_easy_cleanup)      \
    X(curl_easy_setopt)       \
    X(curl_easy_getinfo)      \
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

// libcurl's functions, or none when it cannot be opened. Opened once, by
// whichever thread calls first, and never closed: handles may live until
// the process ends.
const Functions* functions()
{
    static const Functions* opened = []() -> const Functions* {
        void* library = dlopen(libraryName, RTLD_LAZY | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static Functions resolved;
        bool complete = true;
        auto resolve = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
            complete = complete && slot;
        };
#define ZEL_CURL_RESOLVE(name) resolve(resolved.name, #name);
        ZEL_CURL_FUNCTIONS(ZEL_CURL_RESOLVE)
#undef ZEL_CURL_RESOLVE
        return complete ? &resolved : nullptr;
    }();
    return opened;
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
