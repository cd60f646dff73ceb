#pragma once
// Shape checks of texts with a variable part (time stamps, generated names), without
// std::regex: a pattern is literal text with a few wildcards.
//   '#'  one digit            '@'  one letter, digit or "_"
//   '+'  one or more digits   '*'  any run of characters, possibly empty
//   '\'  the next character is literal
// The texts of the '*' runs, in pattern order, go to runs when it is given.

#include <string>
#include <string_view>
#include <vector>

bool qv_like(std::string_view text, std::string_view pattern, std::vector<std::string> *runs = nullptr);
// text with every wildcard escaped, to be used as a literal part of a pattern.
std::string qv_like_literal(std::string_view text);
