// Recording quotas, storage groups, the eSATA auto-backup settings and state, the export
// disk and the progress of a format.

#include "webcgi/storage/storage_backup.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_storage.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/storage/storage.h"
#include "webcgi/storage/storage_nas.h"
#include "webcgi/storage/storage_util.h"

namespace {

// Turns web requests for recording quotas, storage groups and the eSATA backup into database
// writes and core requests, and the core's answer records into web answers. A request handler
// parses and checks its JSON first, so a rejected request stores nothing and sends nothing to the
// core. Quota and backup changes go out through cgi_core_call with the module's callback, while
// group changes are sent as notices and answered by the handler itself. The decoders get a record
// count and a raw payload, and copy a record into a local struct before they read its fields.
constexpr const char *kDb = qvpath::kDatabase;
// Channels count from 0, so this limit allows 64 of them, as many as QUOTA_ITEMS.
constexpr int32_t kMaxChannel = 63;

constexpr cgi_field kEsataFormatFieldList[] = {
    CGI_FIELD(esata_format_request, port, "port", 0, 0, QV_DISK_PORTS),
};

// The backup row in answer order; a request fills the same fields.
constexpr cgi_field kEsataBackupFieldList[] = {
    CGI_FIELD(esata_backup_info, enable, "enable", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(esata_backup_info, streamType, "streamType", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(esata_backup_info, fileType, "fileType", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(esata_backup_info, recycle, "recycle", 0, INT32_MIN, INT32_MAX),
    CGI_TEXT(esata_backup_info, channel, "channel", 0),
    CGI_TEXT(esata_backup_info, backupTime, "backupTime", 0),
    CGI_FIELD(esata_backup_info, device, "device", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(esata_backup_info, port, "port", 0, INT32_MIN, INT32_MAX),
};
constexpr cgi_field_map kEsataBackupFields = cgi_fields(kEsataBackupFieldList, sizeof(esata_backup_info));

// Decoders whose answer is {key: first word}.
void answer_first_int(int count, const void *payload, const char *key)
{
    // Without a usable record the decoder returns before cgi_answer_json_done, so it neither
    // answers nor reports the call as done.
    int32_t value;
    if (!cgi_first_record(count, payload, &value))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), key, value);
    cgi_answer_json_done(obj.get(), 1);
}

// The caller owns the returned array until it hands it to a parent object. The result is null when
// the array cannot be allocated.
json_object *int_array(const int32_t *values, int n)
{
    json_object *arr = json_object_new_array();
    for (int i = 0; arr && i < n; i++)
        json_object_array_add(arr, json_object_new_int(values[i]));
    return arr;
}

} // namespace

const cgi_field_map kEsataFormatFields = cgi_fields(kEsataFormatFieldList, sizeof(esata_format_request));

// Joins the core's quota record with the group rows, disk rows and two parameters from the
// database. The large buffers are static, so the function is not reentrant.
void on_get_quota_info_cb(int count, const void *payload)
{
    // The dispatcher counts whole quota records: a short answer never gets here.
    static quota_info q;
    if (!cgi_first_record(count, payload, &q))
        return;
    static group_info groups[QV_STORAGE_GROUPS];
    static disk_info disks[QV_DISK_PORTS];
    // The static rows still hold the previous call's data, and the results of the reads below are
    // not checked. Clearing first makes a row that is not read show as an empty channel text or as
    // disk group 0.
    std::memset(groups, 0, sizeof groups);
    std::memset(disks, 0, sizeof disks);
    int n = 0;
    read_groups(kDb, groups, &n);
    read_disks(kDb, disks, &n);

    JsonPtr obj(json_object_new_object());
    json_object *o = obj.get();
    cgi_put_int(o, "enable", q.enable);
    json_object *items = json_object_new_array();
    // The count comes from the record, so it is clamped to the array: 100 would list 64 items and
    // -1 none.
    for (int i = 0; items && i < std::clamp(q.count, 0, QUOTA_ITEMS); i++) {
        const quota_item &it = q.items[i];
        json_object *e = json_object_new_object();
        cgi_put_int(e, "channel", it.channel);
        cgi_put_int(e, "video_used", it.video_used);
        cgi_put_int(e, "video_quota", it.video_quota);
        cgi_put_int(e, "picture_used", it.picture_used);
        cgi_put_int(e, "picture_quota", it.picture_quota);
        if (e)
            json_object_array_add(items, e);
    }
    // Adding passes the reference to the parent. Without a parent the array has no other owner and
    // must be released here; the same holds for the channel array below.
    if (o)
        json_object_object_add(o, "quota_array", items);
    else
        json_object_put(items);
    json_object *channels = json_object_new_array();
    // Every group gets an entry, even an empty one, because the position in the array is what
    // identifies the group. on_set_storage_group_info reads its "channel" array by the same index.
    for (int i = 0; channels && i < QV_STORAGE_GROUPS; i++) {
        size_t len = qv_field_len(groups[i].chnMask, sizeof groups[i].chnMask - 1);
        json_object_array_add(channels, json_object_new_string_len(groups[i].chnMask, static_cast<int>(len)));
    }
    int32_t disk_groups[QV_DISK_PORTS];
    // Groups are shifted up by one so that 0 can mean a disk that is not enabled: an enabled disk
    // in group 0 is answered as 1, one in group 3 as 4.
    for (int i = 0; i < QV_DISK_PORTS; i++)
        disk_groups[i] = disks[i].enable != 0 ? disks[i].group + 1 : 0;
    if (o) {
        json_object_object_add(o, "channel", channels);
        json_object_object_add(o, "disk", int_array(disk_groups, QV_DISK_PORTS));
    } else {
        json_object_put(channels);
    }
    cgi_put_int(o, "max_chan", get_param_int(kDb, QV_PARAM_MAX_CAMERAS, 32));
    cgi_put_int(o, "group_enable", get_param_int(kDb, QV_PARAM_GROUP_MODE, 0));
    cgi_answer_json_done(o, 1);
}

// Builds one fixed quota record from the request. An item with an unreadable number ends the whole
// request before anything is sent, while an item with an unknown channel is only skipped.
void on_set_quota_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req || !qv_json_get(req.get(), "enable"))
        return;
    quota_info q;
    std::memset(&q, 0, sizeof q);
    if (storage_key_int(req.get(), "enable", &q.enable) != 0)
        return;
    json_object *arr = qv_json_get(req.get(), "quota_array");
    // Entries past QUOTA_ITEMS are ignored, which also keeps q.count inside the array.
    size_t n = std::min(qv_json_array_len(arr), static_cast<size_t>(QUOTA_ITEMS));
    for (size_t i = 0; i < n; i++) {
        json_object *e = qv_json_array_get(arr, i);
        int32_t chn, video, picture;
        if (storage_key_int(e, "channel", &chn) != 0 || storage_key_int(e, "video_quota", &video) != 0 ||
            storage_key_int(e, "picture_quota", &picture) != 0)
            return;
        // A channel the recorder does not have must not land on another one.
        if (!json_object_is_type(e, json_type_object) || chn < 0 || chn > kMaxChannel)
            continue;
        // The count grows only for accepted items, so they stay packed: channels 3, 70, 5 give
        // items[0] = 3, items[1] = 5 and a count of 2. The used sizes stay 0 from the memset.
        quota_item &it = q.items[q.count++];
        // The range check above makes this cast lossless; without it 256 would turn into channel
        // 0.
        it.channel = static_cast<uint8_t>(chn);
        it.video_quota = video;
        it.picture_quota = picture;
    }
    cgi_core_call(on_storage_ipc_callback, REQ_QUOTA_SET, &q, static_cast<int>(sizeof q), CGI_ANSWER_TEXT);
}

void on_set_quota_info_cb(int count, const void *payload)
{
    storage_answer_ok_or_error(count, payload);
}

// Stores the group mode itself but leaves the group rows to the core, which gets one notice per
// listed group.
void on_set_storage_group_info(char *data)
{
    JsonPtr req = cgi_web_object(data);
    int32_t enable;
    if (!req || storage_key_int(req.get(), "group_enable", &enable) != 0)
        return;
    // Switching off changes the mode alone. The "channel" list is not read, so the group rows stay
    // for the next time the mode is switched on.
    if (enable == 0) {
        // The database comes first: if the write fails, the core is not told of a mode that was
        // never stored.
        if (set_param_int(kDb, QV_PARAM_GROUP_MODE, 0) != 0) {
            cgi_answer_stored(-1);
            return;
        }
        cgi_core_notify(on_storage_ipc_callback, REQ_GROUP_MODE_SET, &enable, static_cast<int>(sizeof enable));
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
        return;
    }
    // Groups already on stay in their mode.
    if (get_param_int(kDb, QV_PARAM_GROUP_MODE, 0) == 0) {
        // Reached only when the stored mode is 0. A stored 1 stays 1 even if the request carries
        // 2, and no mode notice goes out then.
        if (set_param_int(kDb, QV_PARAM_GROUP_MODE, enable) != 0) {
            cgi_answer_stored(-1);
            return;
        }
        cgi_core_notify(on_storage_ipc_callback, REQ_GROUP_MODE_SET, &enable, static_cast<int>(sizeof enable));
    }
    group_info rows[QV_STORAGE_GROUPS];
    std::memset(rows, 0, sizeof rows);
    int n = 0;
    read_groups(kDb, rows, &n);
    // The core changes the rows; this sends each group its new channels.
    json_object *arr = qv_json_get(req.get(), "channel");
    // Entries match rows by position. A shorter list leaves the later groups untouched, and
    // surplus entries are ignored.
    size_t take = std::min(qv_json_array_len(arr), static_cast<size_t>(QV_STORAGE_GROUPS));
    for (size_t i = 0; i < take; i++) {
        group_info g;
        // Starting from the stored row sends the group's other fields back unchanged; only chnMask
        // is replaced.
        std::memcpy(&g, &rows[i], sizeof g);
        json_object *text = qv_json_array_get(arr, i);
        // An entry that is not text clears the group's channels instead of keeping the old ones.
        qv_copy_text(g.chnMask, qv_json_is_text(text) ? json_object_get_string(text) : "");
        cgi_core_notify(on_storage_ipc_callback, REQ_STORAGE_GROUP_SET, &g, static_cast<int>(sizeof g));
    }
    // Sent once, after the notices for the single groups, and also when the list was empty.
    cgi_core_notify(on_storage_ipc_callback, REQ_STORAGE_GROUPS_CHANGED, nullptr, 0);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_get_esata_auto_backup_info(char *)
{
    esata_backup_info row;
    std::memset(&row, 0, sizeof row);
    // A failed read may have filled part of the row, so it is cleared again and answered as all
    // zeros.
    if (read_esata_auto_backup(kDb, &row) != 0)
        std::memset(&row, 0, sizeof row);
    JsonPtr obj(json_object_new_object());
    cgi_fields_to_json(kEsataBackupFields, &row, obj.get());
    cgi_answer_json(obj.get());
}

// "stopBackup" is required even when only settings are saved, and the settings must convert even
// when a backup is only being stopped.
void on_set_esata_auto_backup_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t stop;
    if (!req || storage_key_int(req.get(), "stopBackup", &stop) != 0)
        return;
    esata_backup_info row;
    std::memset(&row, 0, sizeof row);
    if (cgi_fields_from_json(kEsataBackupFields, req.get(), &row) != 0)
        return;
    // Stopping a backup leaves the settings as they are.
    if (stop == 0 && write_esata_auto_backup(kDb, &row) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The core gets the stop value in both cases, but after a failed write of the settings it is
    // not called.
    cgi_core_call(on_storage_ipc_callback, REQ_ESATA_BACKUP_SET, &stop, static_cast<int>(sizeof stop), CGI_ANSWER_JSON);
}

void on_set_esata_auto_backup_info_cb(int count, const void *payload)
{
    answer_first_int(count, payload, "result");
}

// Rounds to one decimal, so 99.96 already reads "100.0". A longer number is cut to fit the buffer
// and still ends in a NUL.
void storage_percent_text(float percent, char (&out)[8])
{
    std::snprintf(out, sizeof out, "%.1f", static_cast<double>(percent));
}

void on_get_esata_auto_backup_status_cb(int count, const void *payload)
{
    esata_backup_status st;
    if (!cgi_first_record(count, payload, &st))
        return;
    char percent[8];
    storage_percent_text(st.percent, percent);
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "status", st.status);
    // The percent is answered as a JSON string here, while on_cgi_get_format_info_cb answers its
    // percent as a number.
    cgi_put_str(obj.get(), "percent", percent);
    cgi_put_text(obj.get(), "last_time", st.last_time);
    cgi_put_int(obj.get(), "capacity", st.capacity);
    cgi_answer_json_done(obj.get(), 1);
}

void on_get_export_disk_info_cb(int count, const void *payload)
{
    if (count < 1 || !payload)
        return;
    JsonPtr obj(json_object_new_object());
    // Stays -1 unless an export disk turns up, and "port" is present only in that case. If the
    // second of three records is the export disk on port 5, the answer has port 5 and result 0,
    // and the third is not read.
    int32_t result = -1;
    for (int i = 0; i < count; i++) {
        export_disk_info d;
        cgi_record_at(payload, i, &d);
        if (d.type == QV_DISK_TYPE_EXPORT) {
            cgi_put_int(obj.get(), "port", d.port);
            result = 0;
            break;
        }
    }
    cgi_put_int(obj.get(), "result", result);
    cgi_answer_json_done(obj.get(), 1);
}

void on_format_esata_disk_web_cb(int count, const void *payload)
{
    answer_first_int(count, payload, "result");
}

void on_cgi_get_auto_backup_status_cb(int count, const void *payload)
{
    answer_first_int(count, payload, "status");
}

void on_cgi_set_auto_backup_stop_cb(int count, const void *payload)
{
    answer_first_int(count, payload, "result");
}

void on_cgi_get_format_info_cb(int count, const void *payload)
{
    disk_format_info f;
    if (!cgi_first_record(count, payload, &f))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "status", f.status);
    // Port and percent are single unsigned bytes in the record, so they are answered as 0..255 and
    // cannot be negative.
    cgi_put_int(obj.get(), "port", f.port);
    cgi_put_int(obj.get(), "type", f.type);
    cgi_put_int(obj.get(), "percent", f.percent);
    cgi_answer_json_done(obj.get(), 1);
}
