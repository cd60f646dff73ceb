#pragma once
// Splitting a text into its non-empty pieces (lines of a device list, items of a list).

#include <string>

template <typename F> void for_each_piece(const std::string &text, char sep, F &&f)
{
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find(sep, i);
        if (end == std::string::npos)
            end = text.size();
        if (end > i)
            f(text.substr(i, end - i));
        i = end + 1;
    }
}
