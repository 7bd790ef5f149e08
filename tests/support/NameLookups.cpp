#include "NameLookups.h"

#include <dlfcn.h>
#include <mutex>
#include <netdb.h>

namespace {

std::mutex lock;
std::vector<std::string> asked;

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

}

// Resolvers call it on threads of their own (libcurl's threaded resolver).
// A numeric address (a test server binding 127.x.y.z) is converted by the
// system as usual, which asks no name server.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    static const auto system = reinterpret_cast<GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (!node)
        return system(node, service, hints, result);
    addrinfo numericOnly = hints ? *hints : addrinfo {};
    numericOnly.ai_flags |= AI_NUMERICHOST;
    if (system(node, service, &numericOnly, result) == 0)
        return 0;
    std::lock_guard guard(lock);
    asked.emplace_back(node);
    *result = nullptr;
    return EAI_NONAME;
}

namespace test {

std::vector<std::string> nameLookups()
{
    std::lock_guard guard(lock);
    return asked;
}

void clearNameLookups()
{
    std::lock_guard guard(lock);
    asked.clear();
}

}
