#pragma once
// Shared pieces of the camera event sources' end-to-end tests.

#include <json-c/json.h>
#include <sqlite3.h>

#include <string>

#include "tests/support/web_e2e.h"
#include "common/text.h"
#include "webcgi/frontend/json.h"

class CamEvents : public WebE2E {};

inline const std::string kJsonError = "{status:\"CGI ERROR\"}";

// The body of a JSON answer, parsed (null when it does not parse).
inline JsonPtr answer_json(const CgiAnswer &a)
{
    EXPECT_EQ(a.headers, kJsonHeader);
    return JsonPtr(json_tokener_parse(a.body.c_str()));
}

inline std::string json_text(json_object *o)
{
    return o ? json_object_to_json_string_ext(o, JSON_C_TO_STRING_PLAIN) : "null";
}

// Another writer holds the database file past the busy timeout: writes fail.
struct HeldDatabase {
    sqlite3 *raw = nullptr;
    explicit HeldDatabase(const std::string &file)
    {
        EXPECT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~HeldDatabase()
    {
        sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
};
