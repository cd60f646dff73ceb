/*
 * Matches a text against a small wildcard pattern by backtracking: runs try their lengths from the
 * shortest up and recurse on the rest. The whole text has to be used up.
 */
#include "tests/support/text_like.h"

#include <cctype>
#include <cstring>

static bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool qv_like(std::string_view t, std::string_view p, std::vector<std::string> *runs)
{
    // Single-character steps iterate; only the runs recurse (once per run of the pattern).
    while (!p.empty()) {
        char c = p[0];
        if (c == '*' || c == '+') {
            // For '+' the longest run is the count of leading digits; with none, most is 0, below
            // least, and the match fails.
            size_t least = c == '+' ? 1 : 0, most = t.size();
            if (c == '+')
                for (most = 0; most < t.size() && is_digit(t[most]);)
                    ++most;
            size_t mark = runs ? runs->size() : 0;
            // "*.log" on "a.b.log" tries "", "a", "a." and then "a.b", which fits and is what runs
            // receives.
            for (size_t n = least; n <= most; ++n) {
                if (runs && c == '*')
                    runs->emplace_back(t.substr(0, n));
                if (qv_like(t.substr(n), p.substr(1), runs))
                    return true;
                if (runs)
                    runs->resize(mark);
            }
            return false;
        }
        if (t.empty())
            return false;
        bool ok;
        // A lone backslash at the end of the pattern stands for itself.
        if (c == '\\' && p.size() > 1) {
            p.remove_prefix(1);
            ok = t[0] == p[0];
        } else if (c == '#') {
            ok = is_digit(t[0]);
        } else if (c == '@') {
            ok = std::isalnum(static_cast<unsigned char>(t[0])) || t[0] == '_';
        } else {
            ok = t[0] == c;
        }
        if (!ok)
            return false;
        t.remove_prefix(1);
        p.remove_prefix(1);
    }
    return t.empty();
}

std::string qv_like_literal(std::string_view text)
{
    std::string out;
    for (char c : text) {
        // strchr would also find the terminator, so a zero byte is excluded first.
        if (c && std::strchr("#@+*\\", c))
            out += '\\';
        out += c;
    }
    return out;
}
