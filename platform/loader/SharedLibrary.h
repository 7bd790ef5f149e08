#pragma once

#include <optional>

namespace platform {

// A C library opened at run time instead of linked, for one that nothing of
// the app's start calls: every library the executable links is loaded and
// bound before main, on each start, while one opened here is paid for by
// its first use. The functions the app calls are then defined by the app
// itself, hidden from other libraries, and forward to the library's own
// (platform/net/CurlLibrary.cpp).
class SharedLibrary {
public:
    // Opens the library by its ABI name ("libcurl.so.4"), or gives none when
    // it cannot be. It is never closed: what it hands out may live until
    // the process ends.
    static std::optional<SharedLibrary> open(const char* name);

    // The library `name` and the functions of `Functions`, a struct of
    // pointers that `findAll(library, functions)` fills with find(): opened
    // and found once, by whichever thread asks first. None when the library
    // or any of the functions is missing. What it finds is kept for the
    // place that calls it, so each library is asked for from one place.
    template <typename Functions, typename FindAll>
    static const Functions* functions(const char* name, FindAll findAll)
    {
        static const Functions* found = [&]() -> const Functions* {
            static Functions table;
            auto library = open(name);
            return library && findAll(*library, table) ? &table : nullptr;
        }();
        return found;
    }

    // Points `function` at the library's function `name`; false, and null,
    // when the library has none.
    template <typename Function>
    bool find(Function*& function, const char* name) const
    {
        function = reinterpret_cast<Function*>(symbol(name));
        return function != nullptr;
    }

private:
    explicit SharedLibrary(void* handle)
        : handle_(handle)
    {
    }

    void* symbol(const char* name) const;

    void* handle_;
};

}
