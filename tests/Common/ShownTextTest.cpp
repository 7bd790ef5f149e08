#include "Common/ShownText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

TEST(ShownTextTest, OutsideTextsAreShownWithoutControlsAndCutAtACharacter)
{
    const std::string long299 = std::string(299, 'a');
    const std::vector<std::pair<std::string, std::string>> cases {
        { "Robot bận", "Robot bận" },
        { "", "" },
        // One line, in the order it was written: breaks, separators and bidi
        // controls become spaces, and a run of spaces with one of them is
        // one space.
        { "dòng 1\ndòng 2", "dòng 1 dòng 2" },
        { std::string(299, '\n') + "1.1.0" + std::string(299, '\n'), " 1.1.0 " },
        { "a \n b", "a b" },
        { "a\n\r\n\nb", "a b" },
        { "a  b", "a  b" },
        { "đoạn\u2028dòng\u2029đoạn", "đoạn dòng đoạn" },
        { "abc\u202Efed", "abc fed" },
        { "\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee", " a b c d e" },
        { "\u2066a\u2067b\u2068c\u2069", " a b c " },
        { "a\u200Eb\u200Fc\u061Cd", "a b c d" },
        { "a \u202E \u2069 b", "a b" },
        // Their neighbours stay: a hyphenation point, a narrow no-break
        // space, a joiner inside an emoji.
        { "a\u2027b\u202Fc", "a\u2027b\u202Fc" },
        { "👩\u200D💻", "👩\u200D💻" },
        { std::string("a\0b\r\tc\x1b[31m\x7f", 12), "abc[31m" },
        // C1 controls are two bytes in UTF-8.
        { "a\xc2\x85\xc2\x9f\xc2\xa0" "b", "a\xc2\xa0" "b" },
        { std::string(300, 'x'), std::string(300, 'x') },
        { std::string(301, 'x'), std::string(300, 'x') + "…" },
        // The cut falls between characters, never inside one.
        { long299 + "ữữ", long299 + "ữ…" },
        { long299 + "😀😀", long299 + "😀…" },
        // What is left out does not count, nor what joins a run of spaces.
        { std::string(100, '\a') + std::string(300, 'x'), std::string(300, 'x') },
        { "a" + std::string(100, '\n') + std::string(298, 'x'), "a " + std::string(298, 'x') },
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(shownText(text), shown) << text.substr(0, 40);
}
