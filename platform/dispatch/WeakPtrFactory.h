#pragma once

#include "MainQueue.h"

#include <memory>
#include <utility>

namespace platform {

template <typename T>
class WeakPtrFactory;

// A pointer to an object that is not owned by a shared_ptr (an engine owned
// by its view, a helper owned by its engine), for work that may outlive it: a
// posted task, an answer that comes later, a GLib callback. It reads null
// once the object is gone. Handed out by the object's WeakPtrFactory.
//
// Main queue only: reading one while its object is destroyed on another
// thread is a race no weak pointer can close, so a debug build asserts it.
template <typename T>
class WeakPtr {
public:
    // The object, or null once it is gone.
    T* get() const
    {
        ASSERT_MAIN_QUEUE();
        return alive_.expired() ? nullptr : object_;
    }

private:
    friend class WeakPtrFactory<T>;
    WeakPtr(std::weak_ptr<const bool> alive, T* object)
        : alive_(std::move(alive))
        , object_(object)
    {
    }

    std::weak_ptr<const bool> alive_;
    T* object_;
};

// A member that hands out weak pointers to its owner; they read null from the
// moment the factory is destroyed. Declare it as the owner's last member, so
// that it goes first and no pointer reaches an owner whose other members are
// being destroyed:
//   platform::WeakPtrFactory<Engine> weakFactory_ { this };
// Main queue only, as the pointers it hands out.
template <typename T>
class WeakPtrFactory {
public:
    explicit WeakPtrFactory(T* owner)
        : owner_(owner)
    {
    }

    WeakPtrFactory(const WeakPtrFactory&) = delete;
    WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

    WeakPtr<T> weakPtr() const { return WeakPtr<T>(alive_, owner_); }

private:
    T* owner_;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}
