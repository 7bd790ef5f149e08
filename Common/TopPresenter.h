#pragma once

namespace ui {
class ViewController;
}

// The controller from which something new is shown over `from`: follow what
// each controller presents for as long as that one is not being dismissed.
// Alerts, popups, script dialogs and the updater's dialogs all present from
// here, so they land above whatever the screen shows now but never on a
// controller on its way out. Main queue.
ui::ViewController& topPresenter(ui::ViewController& from);
