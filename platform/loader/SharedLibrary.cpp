#include "SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

std::optional<SharedLibrary> SharedLibrary::open(const char* name)
{
    // Local: its symbols serve only the calls that go through find(), so
    // nothing else in the process binds to a library it did not link.
    void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return std::nullopt;
    return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const
{
    return dlsym(handle_, name);
}

}
