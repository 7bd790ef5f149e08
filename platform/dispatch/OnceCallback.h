#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <utility>

namespace platform {

template <typename Signature>
class OnceCallback;

// A move-only callable that may run at most once. Running it empties it, so a
// second run is a bug that the assertion catches in debug builds.
template <typename R, typename... Args>
class OnceCallback<R(Args...)> {
public:
    OnceCallback() = default;
    OnceCallback(std::nullptr_t) { }

    template <typename F,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, OnceCallback>>>
    OnceCallback(F&& f)
        : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f)))
    {
    }

    OnceCallback(OnceCallback&&) noexcept = default;
    OnceCallback& operator=(OnceCallback&&) noexcept = default;

    explicit operator bool() const { return impl_ != nullptr; }

    R operator()(Args... args)
    {
        assert(impl_ && "OnceCallback run twice or never set");
        auto impl = std::move(impl_);
        return impl->run(std::forward<Args>(args)...);
    }

private:
    struct Base {
        virtual ~Base() = default;
        virtual R run(Args&&... args) = 0;
    };
    template <typename F>
    struct Impl final : Base {
        explicit Impl(F f) : f(std::move(f)) { }
        R run(Args&&... args) override { return std::invoke(std::move(f), std::forward<Args>(args)...); }
        F f;
    };

    std::unique_ptr<Base> impl_;
};

using Task = OnceCallback<void()>;

// One completion for several copyable holders of which one runs it: the
// buttons of a dialog, whose handlers the alert keeps as copyable functions.
// The holder the user chooses runs it; the others find it empty.
template <typename Signature>
std::shared_ptr<OnceCallback<Signature>> shared(OnceCallback<Signature> callback)
{
    return std::make_shared<OnceCallback<Signature>>(std::move(callback));
}

}
