#pragma once

#include "Control.h"
#include "Font.h"
#include "TextAlignment.h"

#include <optional>
#include <string>

namespace ui {

// The keys the on-screen keyboard offers; on the desktop the renderer uses it
// as an input hint (digits only for the pads).
enum class KeyboardType { Default, NumberPad, DecimalPad };

// One line of editable text. What the user types arrives through UserInput;
// the app reads the text when an action is chosen.
class TextField : public Control {
public:
    // Empty when the field holds no text.
    const std::string& text() const { return text_; }
    void setText(std::string text);

    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(std::optional<std::string> placeholder);

    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type);

    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);

    Font font() const { return font_; }
    void setFont(Font font);

private:
    std::string text_;
    std::optional<std::string> placeholder_;
    KeyboardType keyboardType_ = KeyboardType::Default;
    TextAlignment alignment_ = TextAlignment::Natural;
    Font font_ = Font::systemFont(17);
};

}
