#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace platform {

// The error side of a Result: a short text saying why, never holding a
// secret. Whose words it is the operation's header says: the platform's are
// English, for the developer; the app's own operations may carry the
// sentence the user reads.
struct Failure {
    std::string error;
};

// Either a value or a Failure, for operations that can fail but must not
// throw across a library boundary. Build one from a T for success or from a
// Failure (`return Failure {"why"};`). There is deliberately no stream
// output: a Result may carry a secret, and tests or logs must not print it.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : state_(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Failure failure)
        : state_(std::in_place_index<1>, std::move(failure))
    {
    }

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only on success.
    const T& value() const&
    {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() &&
    {
        assert(ok());
        return std::get<0>(std::move(state_));
    }

    // Only on failure.
    const std::string& error() const
    {
        assert(!ok());
        return std::get<1>(state_).error;
    }

private:
    std::variant<T, Failure> state_;
};

// Success carries nothing; `return {};` reports it.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure)
        : failure_(std::move(failure))
        , failed_(true)
    {
    }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }

    const std::string& error() const
    {
        assert(!ok());
        return failure_.error;
    }

private:
    Failure failure_;
    bool failed_ = false;
};

}
