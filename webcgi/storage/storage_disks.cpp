// The disk list (the core's ports merged with the configured disk rows), a disk's property
// and group, and formatting a port.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_storage.h"
#include "platform/qvfs/qvfs.h"
#include "platform/qvstd/qvstd_url.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/storage/storage.h"
#include "webcgi/storage/storage_handlers.h"
#include "webcgi/storage/storage_records.h"
#include "webcgi/storage/storage_util.h"

// Lists the disks, changes a disk's property and group, and formats a port. For the list, the
// core's records arrive in on_get_storage_info_cb, are merged with the configured rows into one
// slot per port, and the used slots become JSON. A property change is written to the database
// before the core is notified and the change is logged. A format runs through the flag below:
// on_format_disk clears it, the decoder on_format_disk_cb may set it while the core call runs, and
// on_format_disk then reads it for the log.
std::atomic<int> g_disk_format_ok{0};

namespace {

constexpr const char *kDb = qvpath::kDatabase;

// State of a configured port that the core does not report.
constexpr int32_t kStateNotConnected = 2;
// Characters of the row texts that the list shows.
constexpr size_t kListText = 63;
constexpr size_t kListCredential = 32;

// Copies a fixed field that may lack its NUL into dst, at most max characters.
template <size_t D, size_t S>
void copy_field(char (&dst)[D], const char (&src)[S], size_t max)
{
    // The smallest of three limits wins: the source text, the caller's maximum, and the
    // destination less one byte for its NUL. A 100-character text with a maximum of 63 is cut to
    // 63.
    size_t n = std::min({qv_field_len(src, S), max, D - 1});
    std::memcpy(dst, src, n);
    // Clears the whole rest of the field, which ends the text and leaves no bytes of an earlier
    // value behind it.
    std::memset(dst + n, 0, D - n);
}

// Replaces only the texts; port, type, state and sizes of the slot are left alone. The password is
// copied too, but disk_port_json answers it as empty.
void take_row_texts(disk_port_info *slot, const disk_info &row)
{
    copy_field(slot->vendor, row.vendor, kListText);
    copy_field(slot->address, row.address, kListText);
    copy_field(slot->directory, row.directory, kListText);
    copy_field(slot->userName, row.userName, kListCredential);
    copy_field(slot->password, row.password, kListCredential);
}

// Bytes as the list's unit of 2^20 bytes, cut to a 32-bit int as the pages read it.
int32_t size_in_mib(uint64_t bytes)
{
    // The shift rounds down: 1000204886016 bytes give 953869.
    return static_cast<int32_t>(static_cast<uint32_t>(bytes >> 20));
}

// Member ports as a mask, bit p for port p; at most 16 members, ports 1..63.
int64_t raid_member_mask(const disk_port_info &d)
{
    // Built unsigned so that bit 63 can be set without shifting into a sign bit. Members 1, 2 and
    // 5 give 2 + 4 + 32 = 38.
    uint64_t mask = 0;
    int n = std::clamp(d.raid_sata_cnt, 0, STORAGE_RAID_MEMBERS);
    for (int i = 0; i < n; i++) {
        int32_t p = d.raid_sata_port[i];
        // Port 0 and numbers outside the mask are skipped; a shift by 64 or more, or by a negative
        // number, would be undefined.
        if (p > 0 && p < 64)
            mask |= 1ULL << p;
    }
    return static_cast<int64_t>(mask);
}

// Returns a new object that the caller owns, or null when it cannot be allocated.
json_object *disk_port_json(const disk_port_info &d)
{
    json_object *o = json_object_new_object();
    if (!o)
        return nullptr;
    // The user name travels percent-encoded; a name cut in the record is encoded as it is.
    char user[sizeof d.userName];
    // The encoder gets a copy that surely ends in a NUL, which the record's own field may lack.
    copy_field(user, d.userName, sizeof user - 1);
    char encoded[128];
    get_url_encode(user, encoded, sizeof encoded);

    cgi_put_int(o, "portId", d.port);
    cgi_put_text(o, "vendorName", d.vendor);
    cgi_put_text(o, "address", d.address);
    cgi_put_text(o, "directory", d.directory);
    cgi_put_int(o, "totalSize", size_in_mib(d.total_size));
    cgi_put_int(o, "usedSize", size_in_mib(d.used_size));
    cgi_put_int(o, "freeSize", size_in_mib(d.free_size));
    cgi_put_int(o, "hddType", d.type);
    cgi_put_int(o, "state", d.state);
    cgi_put_int(o, "group", d.group);
    cgi_put_int(o, "property", d.property);
    cgi_put_int(o, "bUsable", d.usable);
    // Carries the same number as "portId"; "raid_task" below likewise repeats "raid_progress".
    cgi_put_int(o, "raid_id", d.port);
    cgi_put_int(o, "raid_level", d.raid_level);
    cgi_put_int(o, "raid_state", d.raid_state);
    cgi_put_int(o, "raid_progress", d.raid_progress);
    cgi_put_int(o, "raid_sata_cnt", std::clamp(d.raid_sata_cnt, 0, STORAGE_RAID_MEMBERS));
    cgi_put_int(o, "raid_task", d.raid_progress);
    cgi_put_str(o, "userName", encoded);
    // Stored and reported passwords never leave the recorder.
    cgi_put_str(o, "password", "");
    // Needs 64 bits: a member on port 36 sets bit 36, which a 32-bit integer cannot hold.
    json_object_object_add(o, "raid_sata_port", json_object_new_int64(raid_member_mask(d)));
    return o;
}

} // namespace

// Puts port p into slots[p - 1] and returns the number of used slots. The core's records must go
// in first, because a slot whose port is still 0 is how the second loop recognizes a disk the core
// did not report. Either input may be null and then adds nothing.
int storage_merge_disks(const disk_port_info *core, int count, const disk_info *rows, int nrows,
                        disk_port_info slots[QV_DISK_PORTS])
{
    std::memset(slots, 0, sizeof(disk_port_info) * QV_DISK_PORTS);
    for (int i = 0; core && i < count; i++) {
        disk_port_info d;
        // Copies by byte offset because the payload need not be aligned for the struct.
        std::memcpy(&d, reinterpret_cast<const unsigned char *>(core) + static_cast<size_t>(i) * sizeof d, sizeof d);
        // Records with a port out of range are dropped, and of two records for one port the later
        // wins.
        if (d.port >= 1 && d.port <= QV_DISK_PORTS)
            slots[d.port - 1] = d;
    }
    for (int i = 0; rows && i < nrows; i++) {
        const disk_info &row = rows[i];
        if (row.enable != 1 || row.id < 1 || row.id > QV_DISK_PORTS)
            continue;
        disk_port_info *slot = &slots[row.id - 1];
        // Not reported by the core: the slot is built from the configuration, and its sizes and
        // RAID fields stay 0 from the memset.
        if (slot->port == 0) {
            slot->port = row.id;
            slot->type = row.type;
            slot->property = row.property;
            slot->group = row.group;
            slot->state = kStateNotConnected;
            take_row_texts(slot, row);
        } else if (slot->type == QV_DISK_TYPE_NFS || slot->type == QV_DISK_TYPE_SMB) {
            // For a network disk the core did report, the configured texts replace the core's,
            // while state and sizes stay as reported. Other disk types keep all of the core's
            // values.
            take_row_texts(slot, row);
        }
    }
    int used = 0;
    for (int i = 0; i < QV_DISK_PORTS; i++)
        used += slots[i].port != 0;
    return used;
}

// The caller owns the returned object. Null means an allocation failed, and everything built so
// far has then been released.
json_object *storage_disk_list_json(const disk_port_info slots[QV_DISK_PORTS], int core_count, int esata_type)
{
    json_object *obj = json_object_new_object();
    json_object *list = json_object_new_array();
    if (!obj || !list) {
        json_object_put(obj);
        json_object_put(list);
        return nullptr;
    }
    for (int i = 0; i < QV_DISK_PORTS; i++) {
        if (slots[i].port == 0)
            continue;
        json_object *o = disk_port_json(slots[i]);
        if (!o) {
            // The list is not yet part of obj here, so both must be released separately.
            json_object_put(obj);
            json_object_put(list);
            return nullptr;
        }
        json_object_array_add(list, o);
    }
    // "NO" needs both an empty list and no core record. One core record with port 0 fills no slot,
    // yet the answer is "OK" with an empty list.
    bool none = core_count < 1 && json_object_array_length(list) == 0;
    cgi_put_str(obj, "resultString", none ? "NO" : "OK");
    cgi_put_int(obj, "esataType", esata_type);
    json_object_object_add(obj, "HDD", list);
    cgi_put_int(obj, "maxDiskNum", QV_DISK_PORTS);
    return obj;
}

// Passed to cgi_web_json as the check for on_set_disk_info; returns 0 to accept and -1 to reject.
int check_disk_info(json_object *obj)
{
    static const cgi_key_rule rules[] = {
        {"portId", CGI_KEY_INT, 1, QV_DISK_PORTS},
        {"property", CGI_KEY_INT, 0, 1},
    };
    if (cgi_check_keys(obj, rules) != 0)
        return -1;
    // Optional, but numbers when given.
    for (const char *key : {"group", "private"}) {
        json_object *v = qv_json_get(obj, key);
        // The bounds span the whole int range, so this tests for a number that fits and does not
        // limit its value.
        if (v && cgi_json_int_in(v, INT32_MIN, INT32_MAX, nullptr) != 0)
            return -1;
    }
    return 0;
}

void on_get_disk_info(char *)
{
    cgi_core_call(on_storage_ipc_callback, REQ_DISK_LIST_GET, nullptr, 0, CGI_ANSWER_JSON);
}

// Answers also without a core record: the configured network disks are listed, else "NO".
void on_get_storage_info_cb(int count, const void *payload)
{
    static disk_info rows[QV_DISK_PORTS];
    static disk_port_info slots[QV_DISK_PORTS];
    std::memset(rows, 0, sizeof rows);
    int nrows = 0;
    // Rows from a failed read are not used, and the list then shows just what the core reported.
    if (read_disks(kDb, rows, &nrows) != 0)
        nrows = 0;
    storage_merge_disks(static_cast<const disk_port_info *>(payload), count, rows, nrows, slots);
    JsonPtr obj(storage_disk_list_json(slots, count, get_param_int(kDb, QV_PARAM_ESATA_TYPE, 0)));
    cgi_answer_json_done(obj.get(), 1);
}

void on_set_disk_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_disk_info);
    if (!req)
        return;
    json_object *o = req.get();
    int32_t port = qv_json_get_int(o, "portId");
    disk_info row;
    std::memset(&row, 0, sizeof row);
    row.id = port;
    // The stored row is read first so that writing it back keeps the fields this request does not
    // carry.
    if (read_disk(kDb, &row, port) != 0) {
        cgi_answer_stored(-1);
        return;
    }
    // Set again because the read fills the whole row; the row written must carry the requested
    // port.
    row.id = port;
    row.property = qv_json_get_int(o, "property");
    row.group = qv_json_get_int(o, "group");
    // A failed write ends here, so neither the core nor the log hears of a change that was not
    // stored.
    if (write_disk(kDb, &row) != 0) {
        cgi_answer_stored(-1);
        return;
    }
    // The "private" value travels only in this notice and is not put into the stored row.
    disk_property_notice notice = {row.id, row.property, row.group, qv_json_get_int(o, "private")};
    cgi_core_notify(on_storage_ipc_callback, REQ_DISK_PROPERTY_CHANGED, &notice, static_cast<int>(sizeof notice));
    storage_send_disk_log(STORAGE_LOG_SUB_CHANGE, STORAGE_LOG_PARAM_PROPERTY, row.id, nullptr);
    cgi_answer_stored(0);
}

void on_format_disk(char *data)
{
    int32_t port;
    if (storage_number_text(data, 0, QV_DISK_PORTS, &port) != 0)
        return;
    // Must come before the request, or a success left from an earlier format would be logged for
    // this one.
    g_disk_format_ok.store(0);
    cgi_core_call(on_storage_ipc_callback, REQ_DISK_FORMAT, &port, static_cast<int>(sizeof port), CGI_ANSWER_JSON);
    // The client is stopped: no decoder runs any more.
    disk_format_detail detail;
    std::memset(&detail, 0, sizeof detail);
    detail.port = port;
    // Anything but a reported success is logged as -1: a busy disk, a format error, or no answer
    // at all.
    detail.result = g_disk_format_ok.load() == 1 ? 1 : -1;
    storage_send_disk_log(STORAGE_LOG_SUB_FORMAT, STORAGE_LOG_PARAM_FORMAT, port, &detail);
}

void on_format_disk_cb(int count, const void *payload)
{
    int32_t result;
    // A missing record leaves the call open, unlike an unknown result code, which still ends it
    // below.
    if (!cgi_first_record(count, payload, &result))
        return;
    const char *text = nullptr;
    switch (result) {
    case 0:
        // Stored before cgi_callback_done, so the value is in place when on_format_disk goes on to
        // read it.
        g_disk_format_ok.store(1);
        text = "OK";
        break;
    case 1:
        text = "USING";
        break;
    case -1:
        text = "ERROR FORMAT";
        break;
    case -3:
        text = "NAS LOW CAP";
        break;
    default:
        break;
    }
    if (text)
        cgi_writeback_webserver(CGI_ANSWER_TEXT, text);
    // Answered or not, the resource writes no error of its own.
    cgi_callback_done(1);
}

// Makes no core request: a number from 0 to 16 gets "OK" at once, and other input gets no "OK".
void on_get_format_progress(char *data)
{
    int32_t n;
    if (storage_number_text(data, 0, 16, &n) == 0)
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}
