#pragma once

#include <cstdint>

namespace ui {

// An sRGB colour given as 0–255 components, as the app's palette is written.
// Two colours are equal when every component is; there is no colour space
// conversion anywhere in the model, the renderer divides by 255.
class Color {
public:
    constexpr Color() = default;
    constexpr Color(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255)
        : red_(red), green_(green), blue_(blue), alpha_(alpha)
    {
    }

    static constexpr Color white() { return Color(255, 255, 255); }
    static constexpr Color clear() { return Color(0, 0, 0, 0); }

    constexpr std::uint8_t red() const { return red_; }
    constexpr std::uint8_t green() const { return green_; }
    constexpr std::uint8_t blue() const { return blue_; }
    constexpr std::uint8_t alpha() const { return alpha_; }

    // Components as fractions 0…1, the form toolkits take.
    constexpr double redFraction() const { return red_ / 255.0; }
    constexpr double greenFraction() const { return green_ / 255.0; }
    constexpr double blueFraction() const { return blue_ / 255.0; }
    constexpr double alphaFraction() const { return alpha_ / 255.0; }

    friend constexpr bool operator==(const Color&, const Color&) = default;

private:
    std::uint8_t red_ = 0;
    std::uint8_t green_ = 0;
    std::uint8_t blue_ = 0;
    std::uint8_t alpha_ = 0;
};

}
