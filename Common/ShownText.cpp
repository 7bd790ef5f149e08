#include "ShownText.h"

namespace {

// C0 and C1 controls and DEL. The text is valid UTF-8 (the JSON reader and
// the web engine see to it).
bool isControl(std::string_view character)
{
    auto first = static_cast<unsigned char>(character[0]);
    if (character.size() == 1)
        return first < 0x20 || first == 0x7F;
    // U+0080 to U+009F are 0xC2 0x80 to 0xC2 0x9F.
    return character.size() == 2 && first == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;
}

// What would break a label's line or reorder its text: the line break, the
// line and paragraph separators (U+2028, U+2029), and the bidi controls
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069). A peer's
// line breaks could push a dialog's buttons off the screen, and a
// right-to-left override would show its text backwards.
bool breaksOrReorders(std::string_view character)
{
    if (character == "\n" || character == "\xD8\x9C")
        return true;
    if (character.size() != 3 || static_cast<unsigned char>(character[0]) != 0xE2)
        return false;
    auto second = static_cast<unsigned char>(character[1]);
    auto third = static_cast<unsigned char>(character[2]);
    if (second == 0x80)
        return third == 0x8E || third == 0x8F || (third >= 0xA8 && third <= 0xAE);
    return second == 0x81 && third >= 0xA6 && third <= 0xA9;
}

}

std::string shownText(std::string_view peerText)
{
    std::string shown;
    std::size_t characters = 0;
    // Whether the last character shown is a space, and whether one that
    // stands for a break or a bidi control is in its run: spaces join such a
    // run rather than lengthen it.
    bool afterSpace = false;
    bool runReplaced = false;
    for (std::size_t i = 0; i < peerText.size();) {
        auto lead = static_cast<unsigned char>(peerText[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        std::string_view character = peerText.substr(i, length);
        i += length;
        bool replaced = breaksOrReorders(character);
        if (!replaced && isControl(character))
            continue;
        bool space = replaced || character == " ";
        if (space && afterSpace && (replaced || runReplaced)) {
            runReplaced = true;
            continue;
        }
        if (characters == shownCharacters)
            return shown + "…";
        shown += replaced ? " " : character;
        ++characters;
        runReplaced = space && (replaced || runReplaced);
        afterSpace = space;
    }
    return shown;
}
