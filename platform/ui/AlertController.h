#pragma once

#include "AlertAction.h"
#include "ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class TextField;

// Alert: a centred dialog. ActionSheet: a list of choices; on the desktop (a
// large screen) it is presented as a popover, so it has a
// popoverPresentationController() to point it at its source.
enum class AlertStyle { ActionSheet, Alert };

// A modal dialog with a title, a message, text fields and buttons (actions),
// shown by presenting it. Views added to view() are shown in the dialog too,
// over its content (the updater puts its progress bar there). The renderer
// hears of every change of title, message, actions and fields through
// Renderer::controllerChanged, also while the alert is shown.
class AlertController : public ViewController {
public:
    AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertStyle style);

    AlertStyle preferredStyle() const { return style_; }

    // The title is the controller's title().
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message);

    // In the order added. Only one action may have the Cancel style.
    void addAction(std::shared_ptr<AlertAction> action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }

    // The action whose button has the focus when the alert appears, so that
    // Enter chooses it; one of actions(). None: the last button of the row.
    std::shared_ptr<AlertAction> preferredAction() const { return preferredAction_.lock(); }
    void setPreferredAction(std::weak_ptr<AlertAction> action) { preferredAction_ = std::move(action); }

    // Adds a text field (alert style only) and lets the caller set it up at
    // once.
    void addTextField(const std::function<void(TextField&)>& configure = {});
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }

private:
    AlertStyle style_;
    std::optional<std::string> message_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::vector<std::shared_ptr<TextField>> textFields_;
    std::weak_ptr<AlertAction> preferredAction_;
};

}
