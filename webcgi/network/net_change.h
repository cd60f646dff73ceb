#pragma once
// Reading a stored row to change it, and storing it: a failed read or write answers the
// text error, so a page never answers success for a change that did not land.

#include <cstring>

#include "common/paths.h"
#include "webcgi/frontend/answer.h"

template <class T>
bool net_read_for_change(int (*reader)(const char *, T *), T *row)
{
    std::memset(row, 0, sizeof *row);
    if (reader(qvpath::kDatabase, row) == 0)
        return true;
    cgi_error_to_webserver(CGI_ANSWER_TEXT);
    return false;
}

template <class T>
bool net_store(int (*writer)(const char *, const T *), const T *row)
{
    if (writer(qvpath::kDatabase, row) == 0)
        return true;
    cgi_error_to_webserver(CGI_ANSWER_TEXT);
    return false;
}
