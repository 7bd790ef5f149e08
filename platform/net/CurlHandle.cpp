/*
 * Runs libcurl's global setup, making concurrent first callers wait for it.
 */
#include "CurlHandle.h"

#include <mutex>

namespace platform::curl {

void initializeOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}
