#pragma once

namespace ui {

enum class FontWeight { Regular, Bold };

// The system font at a size in points, regular or bold: the only fonts the
// app uses. The renderer maps it to the desktop's interface font.
class Font {
public:
    static constexpr Font systemFont(double pointSize) { return Font(pointSize, FontWeight::Regular); }
    static constexpr Font boldSystemFont(double pointSize) { return Font(pointSize, FontWeight::Bold); }

    constexpr double pointSize() const { return pointSize_; }
    constexpr FontWeight weight() const { return weight_; }

    friend constexpr bool operator==(const Font&, const Font&) = default;

private:
    constexpr Font(double pointSize, FontWeight weight) : pointSize_(pointSize), weight_(weight) { }

    double pointSize_;
    FontWeight weight_;
};

}
