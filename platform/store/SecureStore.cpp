#include "SecureStore.h"

#include <libsecret/secret.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace platform {

namespace {

const SecretSchema* tokenSchema()
{
    // Items carry only the "key" attribute, matched with the schema name, so
    // another app's items with a "key" attribute are never confused with ours.
    static const SecretSchema schema = {
        "vn.zelnivra.Token",
        SECRET_SCHEMA_NONE,
        {
            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct PasswordFree {
    // Wipes the secret's memory before freeing it.
    void operator()(gchar* password) const { secret_password_free(password); }
};
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;

// libsecret's blocking calls each spin a private main context; running them
// one at a time keeps their shared service proxy out of concurrent setup.
std::mutex& keyringMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool isStorableText(std::string_view text)
{
    return text.find('\0') == std::string_view::npos
        && g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

Failure keyringFailure(std::string_view what, std::string_view key, const GError* error)
{
    // GLib's messages describe the bus or the keyring; they never echo a
    // secret, which is only ever sent as the item's value.
    std::string text = "Secure store: could not ";
    text += what;
    text += " \"";
    text += key;
    text += "\": ";
    text += error && error->message ? error->message : "unknown keyring error";
    return Failure {std::move(text)};
}

// The attributes of the item under `key`; they borrow its text.
struct Attributes {
    explicit Attributes(const std::string& key) : table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        g_hash_table_insert(table, const_cast<char*>("key"), const_cast<char*>(key.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    GHashTable* table;
};

Failure invalidKey()
{
    return Failure {"Secure store: the key is not UTF-8 text without NUL bytes"};
}

}

Result<std::optional<std::string>> SecureStore::get(std::string_view key) const
{
    if (!isStorableText(key))
        return invalidKey();
    const std::string keyText(key);
    std::lock_guard lock(keyringMutex());
    GError* rawError = nullptr;
    Attributes attributes(keyText);
    PasswordPtr password(secret_password_lookupv_sync(tokenSchema(), attributes.table, nullptr, &rawError));
    ErrorPtr error(rawError);
    if (error)
        return keyringFailure("read the secret of", key, error.get());
    if (!password)
        return std::optional<std::string>();
    return std::optional<std::string>(std::string(password.get()));
}

Result<void> SecureStore::set(std::string_view key, std::string_view secret)
{
    if (!isStorableText(key))
        return invalidKey();
    if (!isStorableText(secret))
        return Failure {"Secure store: the secret for \"" + std::string(key) + "\" is not UTF-8 text without NUL bytes"};
    const std::string keyText(key);
    const std::string label = "Zel Nivra: " + keyText;
    // libsecret takes the secret as a NUL-terminated text; the copy is wiped
    // as soon as the keyring has it.
    std::string secretText(secret);
    std::lock_guard lock(keyringMutex());
    GError* rawError = nullptr;
    Attributes attributes(keyText);
    gboolean stored = secret_password_storev_sync(tokenSchema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                                  label.c_str(), secretText.c_str(), nullptr, &rawError);
    ErrorPtr error(rawError);
    explicit_bzero(secretText.data(), secretText.size());
    if (error || !stored)
        return keyringFailure("save the secret of", key, error.get());
    return {};
}

Result<void> SecureStore::remove(std::string_view key)
{
    if (!isStorableText(key))
        return invalidKey();
    const std::string keyText(key);
    std::lock_guard lock(keyringMutex());
    GError* rawError = nullptr;
    // The result only says whether an item was there; either way it is gone.
    Attributes attributes(keyText);
    secret_password_clearv_sync(tokenSchema(), attributes.table, nullptr, &rawError);
    ErrorPtr error(rawError);
    if (error)
        return keyringFailure("remove the secret of", key, error.get());
    return {};
}

}
