/*
 * Pins six palette colours to their exact 8-bit components, full opacity and the matching
 * fractions.
 */
#include "Common/Palette.h"

#include <gtest/gtest.h>

namespace {

struct PaletteCase {
    // Printed on failure only, to tell which row broke.
    const char* name;
    ui::Color color;
    int red, green, blue;
};

}

TEST(PaletteTest, PaletteHasTheExactOpaqueComponents)
{
    const PaletteCase cases[] = {
        { "bg", ZEL_Nivra::bg, 7, 15, 32 },
        { "card", ZEL_Nivra::card, 15, 27, 50 },
        { "line", ZEL_Nivra::line, 38, 56, 88 },
        { "accent", ZEL_Nivra::accent, 103, 52, 216 },
        { "text", ZEL_Nivra::text, 241, 245, 255 },
        { "muted", ZEL_Nivra::muted, 141, 155, 183 },
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.color.red(), c.red) << c.name;
        EXPECT_EQ(c.color.green(), c.green) << c.name;
        EXPECT_EQ(c.color.blue(), c.blue) << c.name;
        EXPECT_EQ(c.color.alpha(), 255) << c.name;
        // The fraction is the byte over 255: the accent's red, 103, gives about 0.404.
        EXPECT_DOUBLE_EQ(c.color.redFraction(), c.red / 255.0) << c.name;
        EXPECT_DOUBLE_EQ(c.color.alphaFraction(), 1.0) << c.name;
    }
}
