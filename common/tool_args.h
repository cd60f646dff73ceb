#pragma once
// The first look of every tool at its arguments, so that "--help" or a mistyped option is
// never taken for a file name (and a database or an image created under it).

#include <cstddef>

struct qv_tool_option {
    const char *name;  // "--socket", "-o"
    int values;        // arguments that follow it as its values
};

// "--help" or "-h" prints usage on standard output: returns 0. An argument that starts with
// '-' and is none of known (nor the value of one) prints usage on standard error: returns 2.
// Otherwise returns -1 and the tool goes on with its own reading.
int qv_tool_args(int argc, char **argv, const char *usage, const qv_tool_option *known, size_t count);

// A tool without options.
inline int qv_tool_args(int argc, char **argv, const char *usage)
{
    return qv_tool_args(argc, argv, usage, nullptr, 0);
}

template <size_t N>
inline int qv_tool_args(int argc, char **argv, const char *usage, const qv_tool_option (&known)[N])
{
    return qv_tool_args(argc, argv, usage, known, N);
}
