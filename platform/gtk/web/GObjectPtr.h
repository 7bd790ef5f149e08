#pragma once

#include <glib-object.h>

#include <memory>

namespace gtkui {

// Owns one reference of a GObject: the reference is given up with the
// pointer. Adopt what a call hands over (transfer full); take a new reference
// with g_object_ref for what it only lends.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template <typename T>
GObjectPtr<T> adoptGObject(T* object)
{
    return GObjectPtr<T>(object);
}

template <typename T>
GObjectPtr<T> refGObject(T* object)
{
    return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// A weak reference to a GObject: it turns null when the object is finalized.
// For work that must not keep a widget alive (an answer that may come after
// its web view is gone).
template <typename T>
class GWeakPtr {
public:
    explicit GWeakPtr(T* object)
        : ref_(std::make_unique<GWeakRef>())
    {
        g_weak_ref_init(ref_.get(), object);
    }
    GWeakPtr(GWeakPtr&&) noexcept = default;
    GWeakPtr& operator=(GWeakPtr&&) noexcept = default;
    ~GWeakPtr()
    {
        if (ref_)
            g_weak_ref_clear(ref_.get());
    }

    // A strong reference while the object lives, null after.
    GObjectPtr<T> lock() const { return GObjectPtr<T>(static_cast<T*>(g_weak_ref_get(ref_.get()))); }

private:
    // On the heap: GLib keeps the reference's address.
    std::unique_ptr<GWeakRef> ref_;
};

// Owns a GError.
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Owns a string GLib allocated.
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

}
