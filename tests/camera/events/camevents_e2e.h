#pragma once
// Shared pieces of the camera event sources' end-to-end tests.

#include <json-c/json.h>

#include <string>

#include "tests/support/held_database.h"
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

