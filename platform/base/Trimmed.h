#pragma once

#include <string_view>

namespace platform {

// The text without the spaces and tabs around it. Nothing else goes: a line
// break inside or around it is the caller's rule to judge.
inline std::string_view trimmed(std::string_view text)
{
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}
