#pragma once
// Shared pieces of the event pages' end-to-end tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/paths.h"
#include "tests/support/web_e2e.h"
#include "webcgi/frontend/schedule.h"

class EventPagesE2E : public WebE2E {};

inline const char *const kDb = qvpath::kDatabase;

// A request schedule whose first period of every day is [start, end, action].
inline std::string schedule_json(const std::string &start, const std::string &end, int action)
{
    std::string day = "[[\"" + start + "\",\"" + end + "\"," + std::to_string(action) + "]]";
    std::string s = "[";
    for (int d = 0; d < 8; d++)
        s += (d ? "," : "") + day;
    return s + "]";
}

// The answer form of the same schedule.
inline std::string schedule_answer(const std::string &start, const std::string &end, int action)
{
    std::string s = "[";
    for (int d = 0; d < 8; d++) {
        s += d ? ",[" : "[";
        for (int i = 0; i < 12; i++) {
            bool first = i == 0;
            s += std::string(i ? "," : "") + "{\"startTime\":\"" + (first ? start : "") + "\",\"endTime\":\"" +
                 (first ? end : "") + "\",\"actionType\":" + std::to_string(first ? action : 0) + "}";
        }
        s += "]";
    }
    return s + "]";
}

// Checks that s holds the schedule of schedule_json(start, end, action) and nothing else.
inline bool schedule_is(const week_schedule &s, const std::string &start, const std::string &end, int action)
{
    for (const day_schedule &d : s.schedule_day)
        for (int i = 0; i < MAX_PLAN_NUM_PER_DAY; i++) {
            const schedule_plan &p = d.schedule_item[i];
            bool first = i == 0;
            if (std::string(p.start_time) != (first ? start : "") || std::string(p.end_time) != (first ? end : "") ||
                p.action_type != (first ? action : 0))
                return false;
        }
    return true;
}

// The channel mask of a change notice.
inline uint64_t notice_mask(const std::vector<fc_request> &reqs, int code)
{
    return one_request<uint64_t>(reqs, code);
}
