#pragma once

#include "platform/base/Result.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The pairing-token store: one secret text per key, kept by the desktop's
// Secret Service (the user's keyring) over the D-Bus session bus, under the
// app's own schema. Tokens never touch a file of ours: when no Secret
// Service can be reached, every call fails and nothing is kept.
//
// Every call blocks until the keyring has answered and may be made from any
// thread; calls are serialised. A locked keyring first asks the user to
// unlock it, which takes as long as the user does: the app calls it from a
// worker thread, never from the main one. Each returns its outcome once, to
// the caller, and never throws.
//
// Keys and secrets are UTF-8 texts without NUL bytes; anything else is
// refused with a Failure rather than stored cut short. Neither a secret nor
// any part of one ever appears in an error text.
class SecureStore {
public:
    // Opened by the first call (SecretLibrary.cpp); while it cannot be,
    // every call fails naming it.
    static constexpr const char* libraryName = "libsecret-1.so.0";

    SecureStore() = default;

    // The secret stored under `key`, or nullopt when there is none. A
    // Failure means the keyring could not be asked, not that the key is new.
    Result<std::optional<std::string>> get(std::string_view key) const;

    // Stores `secret` under `key`, replacing any earlier one. The keyring
    // item is labelled with the key only.
    Result<void> set(std::string_view key, std::string_view secret);

    // Removes the secret under `key`. Removing a key that has none succeeds.
    Result<void> remove(std::string_view key);
};

}
