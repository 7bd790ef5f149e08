#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A text from outside (a robot's answer, a manifest, a web page's script
// dialog) as a label may show it: on one line and in the order it was
// written (line breaks, line and paragraph separators and bidi controls
// become spaces, a run of spaces with one of them shows as one), other
// control characters left out, and cut after shownCharacters characters, at
// a character boundary, with "…". A label lays out a long unbroken text for
// minutes. The text must be valid UTF-8. Pure; safe from any thread.
inline constexpr std::size_t shownCharacters = 300;
std::string shownText(std::string_view peerText);
