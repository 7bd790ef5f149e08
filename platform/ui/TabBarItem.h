#pragma once

#include "Image.h"

#include <optional>
#include <string>

namespace ui {

// What a tab shows in the tab bar for its controller. A value: give a
// controller a new one with ViewController::setTabBarItem().
class TabBarItem {
public:
    TabBarItem() = default;
    TabBarItem(std::optional<std::string> title, std::optional<Image> image, int tag)
        : title_(std::move(title)), image_(std::move(image)), tag_(tag)
    {
    }

    const std::optional<std::string>& title() const { return title_; }
    const std::optional<Image>& image() const { return image_; }
    int tag() const { return tag_; }

    friend bool operator==(const TabBarItem&, const TabBarItem&) = default;

private:
    std::optional<std::string> title_;
    std::optional<Image> image_;
    int tag_ = 0;
};

}
