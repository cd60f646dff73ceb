#pragma once
// Helpers of the licence-plate end-to-end tests.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_anpr.h"
#include "tests/support/web_e2e.h"

using LprPages = WebE2E;

inline void expect_json_error(const CgiAnswer &a)
{
    EXPECT_EQ(a.headers, kJsonHeader);
    EXPECT_EQ(a.body, "{status:\"CGI ERROR\"}");
}

inline void expect_text_error(const CgiAnswer &a) { expect_text(a, "CGI ERROR"); }

inline std::vector<int> codes(const std::vector<fc_request> &reqs)
{
    std::vector<int> out;
    for (const fc_request &r : reqs)
        out.push_back(r.code);
    return out;
}

// One day-0 period starting at start.
inline std::string schedule_json(const char *start) { return std::string(R"([[[")") + start + R"(", "23:59", 1]]])"; }

// The number of rows a query counts in a database file of the test root.
inline int count_rows(const std::string &file, const char *sql)
{
    sqlite3 *db = nullptr;
    int n = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

// A plate mode's stored row, and the row that was never written.
inline std::string plate_event_row(int chn, int mode = -1)
{
    std::string row(sizeof(event_action_info), '\0');
    EXPECT_EQ(qvdb_read(qvpath::kDatabase, "anpr_event", row.data(), row.size(), chn, mode), 0);
    return row;
}

inline std::string default_row(int chn, int mode = -1)
{
    std::string row(sizeof(event_action_info), '\0');
    qvdb_default_row(qvdb_kind_find("anpr_event"), row.data(), chn, mode);
    return row;
}
