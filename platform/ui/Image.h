#pragma once

#include <string>

namespace ui {

// An image named by a symbol of the desktop's icon theme vocabulary. The app
// names symbols ("globe", "cpu"); the renderer picks the icon that shows it.
class Image {
public:
    static Image systemImage(std::string name) { return Image(std::move(name)); }

    const std::string& systemName() const { return systemName_; }

    friend bool operator==(const Image&, const Image&) = default;

private:
    explicit Image(std::string name) : systemName_(std::move(name)) { }

    std::string systemName_;
};

}
