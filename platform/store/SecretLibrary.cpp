// The libsecret functions SecureStore calls, defined here and forwarded to
// libsecret, which is opened by the first use of the keyring instead of
// being linked: linked, it and the two libraries it brings (libgcrypt,
// libgpg-error) are loaded and bound before main on every start, while
// nothing touches the keyring before a robot is paired.
//
// While libsecret cannot be opened, each call fails with an error naming
// it, as a keyring that cannot be reached does.
#include "SecureStore.h"

#include "platform/loader/SharedLibrary.h"

#include <libsecret/secret.h>

namespace {

#define ZEL_SECRET_FUNCTIONS(X)     \
    X(secret_password_lookupv_sync) \
    X(secret_password_storev_sync)  \
    X(secret_password_clearv_sync)  \
    X(secret_password_free)

struct Functions {
#define ZEL_SECRET_SLOT(name) decltype(&::name) name = nullptr;
    ZEL_SECRET_FUNCTIONS(ZEL_SECRET_SLOT)
#undef ZEL_SECRET_SLOT
};

// libsecret's functions, or none when it or one of them cannot be found.
const Functions* functions()
{
    return platform::SharedLibrary::functions<Functions>(platform::SecureStore::libraryName,
        [](const platform::SharedLibrary& library, Functions& table) {
#define ZEL_SECRET_FIND(name) library.find(table.name, #name) &&
            return ZEL_SECRET_FUNCTIONS(ZEL_SECRET_FIND) true;
#undef ZEL_SECRET_FIND
        });
}

void setUnopened(GError** error)
{
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s cannot be opened", platform::SecureStore::libraryName);
}

}

// Hidden, so that only this library's calls come here: libraries that link
// libsecret themselves keep binding to it.
#pragma GCC visibility push(hidden)
extern "C" {

gchar* secret_password_lookupv_sync(const SecretSchema* schema, GHashTable* attributes, GCancellable* cancellable,
                                    GError** error)
{
    if (auto* secret = functions())
        return secret->secret_password_lookupv_sync(schema, attributes, cancellable, error);
    setUnopened(error);
    return nullptr;
}

gboolean secret_password_storev_sync(const SecretSchema* schema, GHashTable* attributes, const gchar* collection,
                                     const gchar* label, const gchar* password, GCancellable* cancellable,
                                     GError** error)
{
    if (auto* secret = functions())
        return secret->secret_password_storev_sync(schema, attributes, collection, label, password, cancellable, error);
    setUnopened(error);
    return FALSE;
}

gboolean secret_password_clearv_sync(const SecretSchema* schema, GHashTable* attributes, GCancellable* cancellable,
                                     GError** error)
{
    if (auto* secret = functions())
        return secret->secret_password_clearv_sync(schema, attributes, cancellable, error);
    setUnopened(error);
    return FALSE;
}

// Only what a lookup of libsecret's returned comes here, so libsecret is open.
void secret_password_free(gchar* password)
{
    if (auto* secret = functions())
        secret->secret_password_free(password);
}

}
#pragma GCC visibility pop
