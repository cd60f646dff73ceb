/*
 * Gives the alarm tests typed access to stored rows and to the requests a page call sent. The row
 * readers go straight to the database at kDb, so a test can compare what a page stored with what
 * it answered. The request helpers work on a list the test has already fetched. The JSON helpers
 * build a schedule for a request body or take an answer apart member by member.
 */
#pragma once
// Helpers of the alarm module's end-to-end tests.


#include <cstring>
#include <string>
#include <vector>

#include "common/paths.h"
#include "platform/qvdb/qvdb_alarm.h"
#include "tests/support/held_database.h"
#include "tests/support/web_e2e.h"
#include "webcgi/alarm/alarm_records.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/action_rows_db.h"
#include "webcgi/frontend/json.h"
#include "webcgi/frontend/schedule.h"

using Alarm = WebE2E;
inline const char *const kDb = qvpath::kDatabase;

// Keeps the order of sending, so comparing the result checks the sequence and the number of
// requests as well as their kinds.
inline std::vector<int> codes(const std::vector<fc_request> &reqs)
{
    std::vector<int> out;
    for (const fc_request &r : reqs)
        out.push_back(r.code);
    return out;
}

inline void expect_json_error(const CgiAnswer &a)
{
    EXPECT_EQ(a.headers, kJsonHeader);
    EXPECT_NE(a.body.find("CGI ERROR"), std::string::npos) << a.body;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
// read the test goes on with the zeroed row.
inline alarm_in_info in_row(int id)
{
    alarm_in_info row;
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(read_alarm_in(kDb, &row, id), 0);
    return row;
}

inline alarm_out_info out_row(int id)
{
    alarm_out_info row;
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(read_alarm_out(kDb, &row, id), 0);
    return row;
}

inline uint64_t mask_request(const std::vector<fc_request> &reqs, int code)
{
    return one_request<event_chn_mask>(reqs, code).mask;
}

inline std::string schedule_json(const char *start) { return std::string(R"([[[")") + start + R"(", "23:59", 1]]])"; }

// First range's start of a schedule read by read(db, ws, key).
template <class Key>
std::string first_start(int (*read)(const char *, week_schedule *, Key), Key key)
{
    // Zeroed first, so a schedule without a stored first range gives an empty string.
    week_schedule ws;
    std::memset(&ws, 0, sizeof ws);
    read(kDb, &ws, key);
    return ws.schedule_day[0].schedule_item[0].start_time;
}

inline JsonPtr body_json(const CgiAnswer &a) { return JsonPtr(json_tokener_parse(a.body.c_str())); }

// The result is borrowed: it belongs to o and must not be released or used after o is gone.
inline json_object *member(json_object *o, const char *key) { return json_object_object_get(o, key); }

// Compares a member of an answer structurally, keys in order.
inline void expect_member_json(json_object *o, const std::string &expected)
{
    CgiAnswer a;
    a.complete = true;
    a.headers = kJsonHeader;
    a.body = json_object_to_json_string(o);
    expect_json(a, expected);
}
