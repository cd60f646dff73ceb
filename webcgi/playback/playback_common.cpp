// What the playback pages share: local time texts and the session lists of the controls.

#include <climits>
#include <cstring>
#include <ctime>

#include "webcgi/frontend/fields.h"
#include "webcgi/frontend/json.h"
#include "webcgi/playback/playback_handlers.h"

int playback_time_text(int64_t t, char out[PLAYBACK_TIME_TEXT])
{
    out[0] = '\0';
    time_t tt = static_cast<time_t>(t);
    if (static_cast<int64_t>(tt) != t)
        return -1;
    struct tm tm;
    if (!localtime_r(&tt, &tm))
        return -1;
    if (std::strftime(out, PLAYBACK_TIME_TEXT, "%Y-%m-%d %H:%M:%S", &tm) == 0) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

int minute_of_day_to_string(int64_t base, int minute, char out[PLAYBACK_TIME_TEXT])
{
    if (base < 0 || minute < 0 || minute >= DAY_MINUTES)
        return -1;
    char text[PLAYBACK_TIME_TEXT];
    if (playback_time_text(base + static_cast<int64_t>(minute) * 60, text) != 0)
        return -1;
    std::memcpy(out, text, sizeof text);
    return 0;
}

int playback_time_from_text(const char *text, int32_t *t)
{
    if (!text)
        return -1;
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    if (!strptime(text, "%Y-%m-%d %H:%M:%S", &tm))
        return -1;
    // Daylight saving as the system's time conversion decides it.
    tm.tm_isdst = -1;
    // The record holds 32 bits: a time that does not fit fails like a negative one. (On
    // the 32-bit target time_t may itself be 32 bits wide.)
    int64_t v = mktime(&tm);
    if (v < 0 || v > INT32_MAX)
        return -1;
    *t = static_cast<int32_t>(v);
    return 0;
}

int playback_ids_from_json(json_object *req, const char *key, int num, int32_t *ids, int *taken)
{
    json_object *arr = qv_json_get(req, key);
    size_t n = qv_json_array_len(arr);
    if (num < 0)
        num = 0;
    if (n > static_cast<size_t>(num))
        n = static_cast<size_t>(num);
    if (n > PLAYBACK_MAX_SESSIONS)
        n = PLAYBACK_MAX_SESSIONS;
    for (size_t i = 0; i < n; i++)
        if (cgi_json_int_in(qv_json_array_get(arr, i), INT32_MIN, INT32_MAX, &ids[i]) != 0)
            return -1;
    *taken = static_cast<int>(n);
    return 0;
}
