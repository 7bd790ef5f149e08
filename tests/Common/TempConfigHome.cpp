// Linked into the tests that touch the app's settings store: points
// $XDG_CONFIG_HOME at a fresh folder before anything reads it, so tests never
// see or change the user's own settings, and removes the folder at the end.

#include "support/TempFolder.h"

#include <glib.h>

namespace {

// Made before main(), and gone when the process exits, also after a run that
// only lists its tests.
struct TempConfigHome {
    test::TempFolder folder { "zel-settings" };

    TempConfigHome()
    {
        // GLib reads the variable once, on first use; nothing has used it yet
        // during static initialisation.
        g_setenv("XDG_CONFIG_HOME", folder.path().c_str(), TRUE);
    }
};

const TempConfigHome configHome;

}
