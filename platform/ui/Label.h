/*
 * Keeps a text and its look as plain values. Each setter stores its value first and then reports
 * the matching ViewProperty, so a renderer reading the label back during that call finds the new
 * value.
 */
#pragma once

#include "Font.h"
#include "TextAlignment.h"
#include "View.h"

#include <optional>
#include <string>

namespace ui {

// Read-only text.
class Label : public View {
public:
    Label();
    // Stores the text without reporting a property change, unlike setText.
    explicit Label(std::string text);

    const std::string& text() const { return text_; }
    void setText(std::string text);

    // Unset uses the interface style's label colour.
    std::optional<Color> textColor() const { return textColor_; }
    void setTextColor(std::optional<Color> color);

    Font font() const { return font_; }
    void setFont(Font font);

    // 0 means as many lines as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);

    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);

private:
    std::string text_;
    std::optional<Color> textColor_;
    Font font_ = Font::systemFont(17);
    int numberOfLines_ = 1;
    TextAlignment alignment_ = TextAlignment::Natural;
};

}
