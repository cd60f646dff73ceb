// RAID arrays (create, delete, hot spare) and the RAID mode setting.

#include <climits>
#include <cstdio>
#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb_storage.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/storage/storage.h"
#include "webcgi/storage/storage_handlers.h"
#include "webcgi/storage/storage_nas.h"
#include "webcgi/storage/storage_records.h"
#include "webcgi/storage/storage_util.h"

namespace {

constexpr const char *kDb = qvpath::kDatabase;

// RAID ids: creation takes 10..15; deletion also takes 16.
constexpr int32_t kRaidIdMin = 10;
constexpr int32_t kRaidIdMax = 15;
constexpr int32_t kRaidIdDeleteMax = 16;

} // namespace

// Given to cgi_web_json as its check, so on_create_raid reads the keys without testing them again.
// An id of 9 or 16 fails. sata_port can't be negative, which keeps its later use as a bit mask
// plain.
int check_raid_info(json_object *obj)
{
    static const cgi_key_rule rules[] = {
        {"id", CGI_KEY_INT, kRaidIdMin, kRaidIdMax},
        {"enable", CGI_KEY_INT, INT_MIN, INT_MAX},
        {"sata_port", CGI_KEY_INT, 0, INT_MAX},
        {"sata_cnt", CGI_KEY_INT, 0, INT_MAX},
        {"level", CGI_KEY_INT, 0, INT_MAX},
    };
    return cgi_check_keys(obj, rules);
}

void on_create_raid(char *data)
{
    JsonPtr req = cgi_web_json(data, check_raid_info);
    if (!req)
        return;
    json_object *o = req.get();
    raid_request r;
    std::memset(&r, 0, sizeof r);
    r.id = qv_json_get_int(o, "id");
    r.enable = qv_json_get_int(o, "enable");
    r.level = qv_json_get_int(o, "level");
    // The count goes as given; the list holds the bits set among the first 16.
    r.sata_cnt = qv_json_get_int(o, "sata_cnt");
    // Bit b stands for port b, counted from 0: a mask of 13 (binary 1101) gives the list 0, 2, 3.
    // Higher bits are ignored, and unused list entries stay 0 from the memset, so the list alone
    // doesn't show where it ends.
    uint32_t mask = static_cast<uint32_t>(qv_json_get_int(o, "sata_port"));
    int n = 0;
    for (int b = 0; b < STORAGE_RAID_MEMBERS; b++)
        if (mask & (1u << b))
            r.port[n++] = b;
    cgi_core_call(on_storage_ipc_callback, REQ_RAID_CREATE, &r, static_cast<int>(sizeof r), CGI_ANSWER_TEXT);
}

// Checks the id itself because the body is no object that check_raid_info could look into. Only
// the id is filled in; the other members of the request stay 0.
void on_remove_raid(char *data)
{
    // A bare JSON number.
    JsonPtr req = cgi_web_json(data);
    int32_t id;
    if (!req || cgi_json_int_in(req.get(), kRaidIdMin, kRaidIdDeleteMax, &id) != 0)
        return;
    raid_request r;
    std::memset(&r, 0, sizeof r);
    r.id = id;
    cgi_core_call(on_storage_ipc_callback, REQ_RAID_DELETE, &r, static_cast<int>(sizeof r), CGI_ANSWER_TEXT);
}

void on_set_hot_space(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    // Missing keys read as 0; a value that is not an integer is refused.
    int32_t port = 0, hotflag = 0;
    json_object *p = qv_json_get(req.get(), "port");
    json_object *h = qv_json_get(req.get(), "hotflag");
    if ((p && cgi_json_int_in(p, INT32_MIN, INT32_MAX, &port) != 0) ||
        (h && cgi_json_int_in(h, INT32_MIN, INT32_MAX, &hotflag) != 0))
        return;
    // Any hotflag other than 0 adds the spare, so 2 or -1 act like 1. Both requests carry just the
    // port.
    int code = hotflag == 0 ? REQ_HOT_SPARE_DEL : REQ_HOT_SPARE_ADD;
    cgi_core_call(on_storage_ipc_callback, code, &port, static_cast<int>(sizeof port), CGI_ANSWER_TEXT);
}

void on_create_raid_cb(int count, const void *payload)
{
    storage_answer_ok_or_error(count, payload);
}

// Decodes the answers 8421 and 8496. The result is read first in either case, so an empty answer
// neither reaches the page nor ends a pending removal.
void on_remove_raid_cb(int count, const void *payload)
{
    int32_t result;
    if (!cgi_first_record(count, payload, &result))
        return;
    // A local disk's removal is answered by its handler, once the disk's row is reset.
    if (g_disk_remove_pending.load() == 1) {
        // The result has to be stored before cgi_callback_done: the handler reads it once its wait
        // is over and would otherwise find the -1 it started with.
        g_disk_remove_result.store(result);
        cgi_callback_done(1);
        return;
    }
    storage_answer_ok_or_error(count, payload);
}

void on_create_space_cb(int count, const void *payload)
{
    storage_answer_ok_or_error(count, payload);
}

void on_remove_space_cb(int count, const void *payload)
{
    storage_answer_ok_or_error(count, payload);
}

void on_rebuild_raid_cb(int count, const void *payload)
{
    storage_answer_ok_or_error(count, payload);
}

// Read from the database without asking the core; a mode that was never set reads as 0. The 16
// bytes hold any int, the longest being the 11 characters of -2147483648 and a NUL.
void on_get_raid_mode(char *)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", get_param_int(kDb, QV_PARAM_RAID_MODE, 0));
    cgi_writeback_webserver(CGI_ANSWER_TEXT, text);
}

void on_set_raid_mode(char *data)
{
    int32_t mode;
    if (storage_number_text(data, INT32_MIN, INT32_MAX, &mode) != 0)
        return;
    // Text that is no number has been refused above, but a number outside 0 and 1 is accepted and
    // stored as 0: "2" and "-1" both save mode 0.
    if (mode < 0 || mode > 1)
        mode = 0;
    // The page's answer follows from the result of the write; the core is not told from here.
    cgi_answer_stored(set_param_int(kDb, QV_PARAM_RAID_MODE, mode));
}
