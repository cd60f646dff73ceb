// Exception settings: the recorder's reaction word for each of its own exception kinds, the
// e-mail interval of failed recording, and an HTTP notification per exception kind.

#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_exception.h"
#include "webcgi/video/video.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/handler.h"

namespace {

const char *const kDb = qvpath::kDatabase;

// The keys of "httpParams"; a kind without a name has no notification on the page.
const char *const kExceptionNames[QVDB_EXCEPTION_KINDS] = {
    "diskFull",    "diskError",    "noDisk", "networkDisconnected", "ipConflict", "illegalAccess", "recordFailed",
    "",            "diskOffline",  "raidDegraded", "",              "fanFault",   "temperatureHigh", "",
};

// A text member of a notification: absent gives "", anything but a text is refused.
int member_text(json_object *member, const char *key, char *out, size_t size)
{
    json_object *v = qv_json_get(member, key);
    if (v && !qv_json_is_text(v))
        return -1;
    qv_copy_text(out, size, v ? qv_json_text(v) : "");
    return 0;
}

// The 14 rows from "httpParams"; a kind it does not name has none (id -1).
int http_rows_from(json_object *params, http_notification_param rows[QVDB_EXCEPTION_KINDS])
{
    std::memset(rows, 0, sizeof(http_notification_param) * QVDB_EXCEPTION_KINDS);
    for (int kind = 0; kind < QVDB_EXCEPTION_KINDS; kind++) {
        http_notification_param &row = rows[kind];
        row.id = -1;
        char name[32];
        get_exception_name(kind, name, sizeof name);
        json_object *member = name[0] ? qv_json_get(params, name) : nullptr;
        if (!member)
            continue;
        if (!json_object_is_type(member, json_type_object) ||
            member_text(member, "url", row.url, sizeof row.url) != 0 ||
            member_text(member, "username", row.username, sizeof row.username) != 0 ||
            member_text(member, "password", row.password, sizeof row.password) != 0)
            return -1;
        row.id = kind;
    }
    return 0;
}

// The settings row and, when the page sent them, the 14 notification rows: both or neither.
struct ExceptionWrite {
    const trigger_alarms_info *row;
    const http_notification_param *http;  // null: the stored rows stay
};

int exception_write(void *ctx)
{
    const ExceptionWrite &w = *static_cast<const ExceptionWrite *>(ctx);
    if (write_trigger_alarms(kDb, w.row) != 0)
        return -1;
    return w.http ? write_http_notification_params_batch(kDb, w.http, QVDB_EXCEPT_HTTP_TABLE, QVDB_EXCEPTION_KINDS)
                  : 0;
}

} // namespace

void get_exception_name(int kind, char *out, int size)
{
    if (!out || size <= 0)
        return;
    const char *name = kind >= 0 && kind < QVDB_EXCEPTION_KINDS ? kExceptionNames[kind] : "";
    qv_copy_text(out, static_cast<size_t>(size), name);
}

void on_get_exception(char *)
{
    trigger_alarms_info row;
    std::memset(&row, 0, sizeof row);
    read_trigger_alarms(kDb, &row, 0);
    http_notification_param http[QVDB_EXCEPTION_KINDS];
    std::memset(http, 0, sizeof http);
    read_http_notification_params_init(kDb, QVDB_EXCEPT_HTTP_TABLE, http, QVDB_EXCEPTION_KINDS);

    JsonPtr obj(json_object_new_object());
    json_object *params = json_object_new_object();
    for (int kind = 0; params && kind < QVDB_EXCEPTION_KINDS; kind++) {
        char name[32];
        get_exception_name(kind, name, sizeof name);
        if (!name[0])
            continue;
        json_object *member = json_object_new_object();
        cgi_put_text(member, "url", http[kind].url);
        cgi_put_text(member, "username", http[kind].username);
        // Passwords never leave the recorder; an empty one on the way back keeps the stored one.
        cgi_put_str(member, "password", "");
        if (member)
            json_object_object_add(params, name, member);
    }
    if (obj && params)
        json_object_object_add(obj.get(), "httpParams", params);
    json_object *words = json_object_new_array();
    for (int i = 0; words && i < QVDB_EXCEPTION_WORDS; i++)
        json_object_array_add(words, json_object_new_int(row.exception[i]));
    if (obj && words)
        json_object_object_add(obj.get(), "exception", words);
    cgi_put_int(obj.get(), "recordFailedMailInterval", row.recordFailedMailInterval);
    if (cgi_answer_json(obj.get()) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
}

void on_set_exception(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    // Fewer than 8 words, or no array at all, is refused whole.
    json_object *words = qv_json_get(req.get(), "exception");
    const size_t len = qv_json_array_len(words);
    if (!json_object_is_type(words, json_type_array) || len < 8)
        return;
    trigger_alarms_info row;
    std::memset(&row, 0, sizeof row);
    for (size_t i = 0; i < QVDB_EXCEPTION_WORDS && i < len; i++)
        if (cgi_json_int_in(qv_json_array_get(words, i), INT32_MIN, INT32_MAX, &row.exception[i]) != 0)
            return;
    if (cgi_json_opt_int(req.get(), "recordFailedMailInterval", &row.recordFailedMailInterval) != 0)
        return;
    json_object *params = qv_json_get(req.get(), "httpParams");
    http_notification_param http[QVDB_EXCEPTION_KINDS];
    if (params && (!json_object_is_type(params, json_type_object) || http_rows_from(params, http) != 0))
        return;

    ExceptionWrite w = {&row, params ? http : nullptr};
    if (qvdb_transaction(kDb, exception_write, &w) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cgi_core_notify(on_video_ipc_callback, REQ_EXCEPTION_CHANGED, nullptr, 0);
    if (params)
        cgi_core_notify(on_video_ipc_callback, REQ_EXCEPTION_HTTP_CHANGED, nullptr, 0);
    cgi_writeback_webserver(CGI_ANSWER_JSON, "{\"status\":\"CGI SUCCESS\"}");
}
