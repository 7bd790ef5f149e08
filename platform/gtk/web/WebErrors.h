#pragma once

#include "platform/web/WebError.h"

#include <glib.h>

namespace gtkui {

// A failed load as the web view model reports it: the common network
// failures get the model's codes (cancelled, refused, no such host, time-out,
// untrusted certificate) in the "url" domain, everything else keeps WebKit's
// or GLib's code and domain. The engine has no sentence for the user: the
// description stays empty and the app words the failure by its code.
ui::WebError webErrorFrom(const GError& error);

// The load waited longer than its request allows.
ui::WebError timedOutError();

// The server's certificate is not one the system or the delegate trusts.
ui::WebError untrustedCertificateError();

}
