// Network disks (add, edit, delete, search for shares), removing a disk of any kind, the
// recycle mode and a disk's S.M.A.R.T. self-evaluation.

#include "webcgi/storage/storage_nas.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_storage.h"
#include "platform/qvfs/qvfs.h"
#include "platform/qvstd/qvstd_url.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/storage/storage.h"
#include "webcgi/storage/storage_records.h"
#include "webcgi/storage/storage_util.h"

// Starts at 0, so a removal answer is passed straight to the page unless on_remove_disk has raised
// the flag. It has external linkage because the decoder that tests it, on_remove_raid_cb, is in
// storage_raid.cpp.
std::atomic<int> g_disk_remove_pending{0};
// -1 stands for "no result yet" and counts as a failure, since on_remove_disk takes nothing but 0
// as success.
std::atomic<int32_t> g_disk_remove_result{-1};

namespace {

constexpr const char *kDb = qvpath::kDatabase;

// Used in both directions: to read the body of "/6204" and to write the answer in
// on_get_recycle_mode_cb. Renaming a key changes what the page must send and also what it
// receives.
constexpr cgi_field kRecycleFieldList[] = {
    CGI_FIELD(recycle_mode_info, mode, "mode", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(recycle_mode_info, esata, "esata", 0, INT32_MIN, INT32_MAX),
};

// How the protocol of a disk type reads in the log when the type is neither NFS nor SMB.
enum class other_protocol : uint8_t { smb, empty };

// The fallback matters for types outside the two known ones: adding and deleting log them as
// "SMB/CIFS", editing logs an empty protocol.
const char *nas_protocol(int32_t type, other_protocol other)
{
    if (type == QV_DISK_TYPE_NFS)
        return "NFS";
    if (type == QV_DISK_TYPE_SMB || other == other_protocol::smb)
        return "SMB/CIFS";
    return "";
}

// A fixed field that may lack its NUL into dst, cut to dst's size less one.
template <size_t D, size_t S>
void copy_field(char (&dst)[D], const char (&src)[S])
{
    // One byte of dst is kept for the NUL: a 64-byte source with no NUL, copied into a 64-byte
    // dst, gives 63 characters.
    size_t n = std::min(qv_field_len(src, S), D - 1);
    std::memcpy(dst, src, n);
    // Clears the whole tail, not just one byte, so the text is terminated and no stale bytes go
    // out with the record.
    std::memset(dst + n, 0, D - n);
}

int nas_int(json_object *value, int32_t *out)
{
    *out = 0;
    // A null value is a success that leaves 0 in *out. Callers therefore refuse a request only for
    // a value that is present and not an integer.
    return value ? cgi_json_int_in(value, INT32_MIN, INT32_MAX, out) : 0;
}

// A text value into a field, cut to it; absent or not a text gives "".
template <size_t N>
void nas_text(json_object *value, char (&field)[N])
{
    qv_copy_text(field, qv_json_is_text(value) ? json_object_get_string(value) : "");
}

// A user name or password: cut to 32 characters, then percent-decoded.
template <size_t N>
void nas_credential(json_object *value, char (&field)[N])
{
    static_assert(N == 33, "credentials are 32 characters");
    // The limit of 32 applies to the encoded text: "%40" uses up three of the characters though it
    // decodes to a single "@". Decoding is done in place, which works because the decoded text is
    // never longer.
    nas_text(value, field);
    get_url_decode(field);
}

// Entries 0..n-1 of the array under key as integers: their count, or -1 when one is not
// an integer. n is bounded by the array's length.
int nas_port_entries(json_object *req, const char *key, int32_t n, int32_t *ports, size_t room)
{
    json_object *arr = qv_json_get(req, key);
    // The smallest of the three limits wins: num 5 with an array of 3 and room for 33 takes 3
    // entries. A negative num has to become 0 before the cast, or it would turn into a huge size_t
    // and no longer limit anything.
    size_t take = std::min({static_cast<size_t>(std::max(n, 0)), qv_json_array_len(arr), room});
    for (size_t i = 0; i < take; i++)
        if (nas_int(qv_json_array_get(arr, i), &ports[i]) != 0)
            return -1;
    return static_cast<int>(take);
}

// Logs one network disk. Only protocol, address and directory go into the detail; the user name
// and password of the row stay out of the log. When the record can't be prepared the entry is
// dropped without an error, because the change itself is already done.
void nas_send_log(int sub_type, int detail_type, const disk_info &row, const char *protocol)
{
    op_log_info rec;
    if (cgi_op_log_prepare(&rec, sub_type, 0, -1) != 0)
        return;
    // Disk records carry the port itself in the channel field.
    rec.chnid = row.id;
    nas_log_detail detail;
    std::memset(&detail, 0, sizeof detail);
    qv_copy_text(detail.protocol, protocol);
    copy_field(detail.address, row.address);
    copy_field(detail.directory, row.directory);
    qvfs_log_pack_detail(&rec, detail_type, &detail, static_cast<int>(sizeof detail));
    cgi_op_log_send(on_storage_ipc_callback, &rec);
}

// A decoder's answer; when no object could be made, the JSON error at once.
void answer_or_json_error(json_object *obj)
{
    // The normal path hands the object to cgi_answer_json_done. The error path has to write its
    // answer and then signal cgi_callback_done itself.
    if (obj) {
        cgi_answer_json_done(obj, 1);
        return;
    }
    cgi_error_to_webserver(CGI_ANSWER_JSON);
    cgi_callback_done(1);
}

// The batch passed through the transaction's void pointer. Only the first count rows are filled;
// count stays within the array because the ports are taken with NAS_PORT_LIST_MAX as their limit.
struct nas_rows {
    disk_info rows[NAS_PORT_LIST_MAX];
    int count;
};

// Runs inside qvdb_transaction with a nas_rows as its context. It stops at the first row that
// can't be written, and the -1 makes on_add_disk_nas answer with an error instead of calling the
// core.
int write_nas_rows(void *ctx)
{
    const nas_rows *r = static_cast<const nas_rows *>(ctx);
    for (int i = 0; i < r->count; i++)
        if (write_disk(kDb, &r->rows[i]) != 0)
            return -1;
    return 0;
}

} // namespace

// Has external linkage through its declaration in the header, because the "/6204" relay row in
// storage_module.cpp takes its address.
const cgi_field_map kRecycleModeFields = cgi_fields(kRecycleFieldList, sizeof(recycle_mode_info));

int storage_key_int(json_object *obj, const char *key, int32_t *out)
{
    return nas_int(qv_json_get(obj, key), out);
}

// Adds several network disks at once. The arrays of the request run in parallel: entry i of port,
// vendor, address, directory, userName and password describes one disk. The rows are stored first,
// then the core is told the ports, and the log is written last, once the core has answered.
void on_add_disk_nas(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    json_object *o = req.get();
    int32_t num, type = QV_DISK_TYPE_NFS;
    // The presence of "type" is tested first because storage_key_int would overwrite the NFS
    // default with 0 for an absent key.
    if (storage_key_int(o, "num", &num) != 0 || (qv_json_get(o, "type") && storage_key_int(o, "type", &type) != 0))
        return;
    int32_t ports[NAS_PORT_LIST_MAX];
    int taken = nas_port_entries(o, "port", num, ports, NAS_PORT_LIST_MAX);
    if (taken < 0)
        return;

    // The parentheses zero the rows and the count, which the loop below relies on. The nothrow
    // form turns a failed allocation into a null pointer, tested next, rather than an exception.
    auto rows = std::unique_ptr<nas_rows>(new (std::nothrow) nas_rows());
    if (!rows)
        return;
    nas_port_list list;
    std::memset(&list, 0, sizeof list);
    json_object *vendor = qv_json_get(o, "vendor"), *address = qv_json_get(o, "address");
    json_object *directory = qv_json_get(o, "directory"), *user = qv_json_get(o, "userName");
    json_object *password = qv_json_get(o, "password");
    for (int i = 0; i < taken; i++) {
        // A port the recorder does not have is neither written nor sent.
        if (ports[i] < 1 || ports[i] > QV_DISK_PORTS)
            continue;
        // Rows are packed, while the request's arrays keep the index i. With ports 0 and 1 the
        // first entry is skipped, so port 1 lands in rows[0] but still takes its vendor and
        // address from entry 1. list.num grows in step with rows->count.
        disk_info &row = rows->rows[rows->count++];
        row.id = ports[i];
        row.enable = 1;
        row.type = type;
        row.property = 1;
        nas_text(qv_json_array_get(vendor, i), row.vendor);
        nas_text(qv_json_array_get(address, i), row.address);
        nas_text(qv_json_array_get(directory, i), row.directory);
        nas_credential(qv_json_array_get(user, i), row.userName);
        nas_credential(qv_json_array_get(password, i), row.password);
        list.port[list.num++] = row.id;
    }
    // Must come before the core call: the request carries port numbers only, so address and
    // credentials have to be in the database by then.
    if (qvdb_transaction(kDb, write_nas_rows, rows.get()) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    if (!cgi_core_call(on_storage_ipc_callback, REQ_NAS_ADD, &list, static_cast<int>(sizeof list), CGI_ANSWER_TEXT))
        return;
    for (int i = 0; i < rows->count; i++)
        nas_send_log(STORAGE_LOG_SUB_NAS_ADD, STORAGE_LOG_DETAIL_NAS, rows->rows[i],
                     nas_protocol(type, other_protocol::smb));
}

// Deletes by port list. The rows are read before the request is sent, because the log needs the
// address and directory the disks had before their removal.
void on_del_disk_nas(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    int32_t num;
    if (storage_key_int(req.get(), "num", &num) != 0)
        return;
    nas_port_list list;
    std::memset(&list, 0, sizeof list);
    int taken = nas_port_entries(req.get(), "port", num, list.port, NAS_PORT_LIST_MAX);
    if (taken < 0)
        return;
    list.num = taken;
    disk_info rows[NAS_PORT_LIST_MAX];
    std::memset(rows, 0, sizeof rows);
    // A row that can't be read is zeroed, so its id of 0 keeps it out of the log below. The
    // deletion still goes ahead for that port.
    for (int i = 0; i < taken; i++)
        if (read_disk(kDb, &rows[i], list.port[i]) != 0)
            std::memset(&rows[i], 0, sizeof rows[i]);
    if (!cgi_core_call(on_storage_ipc_callback, REQ_NAS_DEL, &list, static_cast<int>(sizeof list), CGI_ANSWER_TEXT))
        return;
    // Only ports with a disk in use are logged; a port never configured reads as disabled.
    for (int i = 0; i < taken; i++)
        if (rows[i].id != 0 && rows[i].enable != 0)
            nas_send_log(STORAGE_LOG_SUB_NAS_DEL, STORAGE_LOG_DETAIL_NAS, rows[i],
                         nas_protocol(rows[i].type, other_protocol::smb));
}

// Edits one network disk. The new row is stored before the core is told, since REQ_NAS_EDIT
// carries nothing but the port.
void on_update_disk_nas(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    json_object *o = req.get();
    int32_t port, type;
    if (storage_key_int(o, "port", &port) != 0 || storage_key_int(o, "type", &type) != 0)
        return;
    // Also catches a request without "port", which storage_key_int reads as 0.
    if (port < 1 || port > QV_DISK_PORTS)
        return;
    disk_info stored;
    std::memset(&stored, 0, sizeof stored);
    // The stored row is needed for its password. If it can't be read, the edit ends here with an
    // error and nothing has been written.
    if (read_disk(kDb, &stored, port) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    // Built from zero, not from the stored row: apart from the password, whatever the request
    // doesn't set goes to the database as 0 or empty text.
    disk_info row;
    std::memset(&row, 0, sizeof row);
    row.id = port;
    row.enable = 1;
    row.property = 1;
    row.type = type;
    nas_text(qv_json_get(o, "vendor"), row.vendor);
    nas_text(qv_json_get(o, "address"), row.address);
    nas_text(qv_json_get(o, "directory"), row.directory);
    nas_credential(qv_json_get(o, "userName"), row.userName);
    // An absent or empty password keeps the stored one: the page never sees it.
    json_object *password = qv_json_get(o, "password");
    // A password from the page is still percent-encoded and goes through nas_credential. The
    // stored one is already decoded and is copied byte for byte, because decoding it again would
    // alter a password that contains a "%".
    if (qv_json_is_text(password) && *json_object_get_string(password))
        nas_credential(password, row.password);
    else
        std::memcpy(row.password, stored.password, sizeof row.password);
    if (write_disk(kDb, &row) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    if (!cgi_core_call(on_storage_ipc_callback, REQ_NAS_EDIT, &port, static_cast<int>(sizeof port), CGI_ANSWER_TEXT))
        return;
    nas_send_log(STORAGE_LOG_SUB_NAS_EDIT, STORAGE_LOG_DETAIL_NAS_EDIT, row, nas_protocol(type, other_protocol::empty));
}

// Only asks; the page's answer is written by on_search_disk_nas_cb when 8440 arrives. A missing
// port is sent as 0, and the server address is cut to 63 characters.
void on_search_disk_nas(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    nas_search_request r;
    std::memset(&r, 0, sizeof r);
    if (storage_key_int(req.get(), "port", &r.port) != 0)
        return;
    nas_text(qv_json_get(req.get(), "serverAddr"), r.serverAddr);
    cgi_core_call(on_storage_ipc_callback, REQ_NAS_SEARCH, &r, static_cast<int>(sizeof r), CGI_ANSWER_JSON);
}

void on_get_recycle_mode(char *)
{
    int32_t zero = 0;
    cgi_core_call(on_storage_ipc_callback, REQ_RECYCLE_MODE_GET, &zero, static_cast<int>(sizeof zero), CGI_ANSWER_JSON);
}

void on_get_smart_attr(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    int32_t num, port = 0;
    if (storage_key_int(req.get(), "num", &num) != 0)
        return;
    // The last of the first num entries; the page asks for one disk at a time.
    json_object *arr = qv_json_get(req.get(), "port");
    // num 3 with the array [4, 7] gives n = 2, so port 7 is asked for. With num 0 or an empty
    // array n is 0 and port stays 0.
    size_t n = std::min(static_cast<size_t>(std::max(num, 0)), qv_json_array_len(arr));
    if (n > 0 && nas_int(qv_json_array_get(arr, n - 1), &port) != 0)
        return;
    cgi_core_call(on_storage_ipc_callback, REQ_DISK_SMART_GET, &port, static_cast<int>(sizeof port), CGI_ANSWER_JSON);
}

// Takes one of three routes by hddType. NFS and SMB disks go out as a deletion list of one, RAID
// arrays as a delete request, and their decoders answer the page. A local disk is different: this
// handler waits for the result, resets the disk's row and writes the answer itself.
void on_remove_disk(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    int32_t port, type;
    if (storage_key_int(req.get(), "port", &port) != 0 || storage_key_int(req.get(), "hddType", &type) != 0)
        return;
    if (type == QV_DISK_TYPE_NFS || type == QV_DISK_TYPE_SMB) {
        nas_port_list list;
        std::memset(&list, 0, sizeof list);
        list.num = 1;
        list.port[0] = port;
        cgi_core_call(on_storage_ipc_callback, REQ_NAS_DEL, &list, static_cast<int>(sizeof list), CGI_ANSWER_TEXT);
        return;
    }
    if (type == QV_DISK_TYPE_RAID) {
        raid_request r;
        std::memset(&r, 0, sizeof r);
        r.id = port;
        cgi_core_call(on_storage_ipc_callback, REQ_RAID_DELETE, &r, static_cast<int>(sizeof r), CGI_ANSWER_TEXT);
    } else {
        // The result is reset before the flag is raised, and both before the request goes out, so
        // the decoder can't store a result that is then overwritten. If no result arrives, the -1
        // remains.
        g_disk_remove_result.store(-1);
        g_disk_remove_pending.store(1);
        int answered = cgi_core_call(on_storage_ipc_callback, REQ_DISK_REMOVE, &port, static_cast<int>(sizeof port),
                                     CGI_ANSWER_TEXT);
        // Lowered whether or not the core answered. Left at 1, it would make on_remove_raid_cb
        // swallow the answer to a later array or network disk removal.
        g_disk_remove_pending.store(0);
        if (answered) {
            // A failed or unanswered removal leaves the disk's row (group, property) as it was.
            int32_t result = g_disk_remove_result.load();
            // Only a successful removal resets the row: everything but id and property is written
            // as 0. If that write fails, the page gets an error although the core has removed the
            // disk.
            if (result == 0) {
                disk_info row;
                std::memset(&row, 0, sizeof row);
                row.id = port;
                row.property = 1;
                if (write_disk(kDb, &row) != 0) {
                    cgi_error_to_webserver(CGI_ANSWER_TEXT);
                    return;
                }
            }
            cgi_writeback_webserver(CGI_ANSWER_TEXT, result == 0 ? "OK" : "Error");
        }
    }
    // Reached by the RAID and local routes; network disks have returned above.
    storage_send_disk_log(STORAGE_LOG_SUB_REMOVE, STORAGE_LOG_PARAM_REMOVE, port, nullptr);
}

// Serves adding (8507) as well as editing (8439). status is a constant 0; the core's own result is
// in res.
void on_update_disk_nas_cb(int count, const void *payload)
{
    int32_t res;
    if (!cgi_first_record(count, payload, &res))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "status", 0);
    cgi_put_int(obj.get(), "res", res);
    cgi_answer_json_done(obj.get(), 1);
}

void on_del_disk_nas_cb(int count, const void *payload)
{
    storage_answer_ok_or_error(count, payload);
}

// Turns the fixed record into a list of the found paths. The answer table asks for a payload of
// the full record size, so all 64 path slots are there to read whatever num says.
void on_search_disk_nas_cb(int count, const void *payload)
{
    if (count < 1 || !payload)
        return;
    const auto *bytes = static_cast<const unsigned char *>(payload);
    int32_t num;
    std::memcpy(&num, bytes, sizeof num);
    // The count comes from the payload and limits the loop: 100 becomes 64, and a negative count
    // becomes 0, which answers "NO" with an empty list.
    num = std::clamp(num, 0, NAS_SEARCH_MAX);
    JsonPtr obj(json_object_new_object());
    json_object *list = json_object_new_array();
    // Either object may have failed. The list belongs to nobody yet and has to be released by
    // hand; json_object_put accepts null.
    if (!obj || !list) {
        json_object_put(list);
        return;
    }
    cgi_put_str(obj.get(), "resultString", num < 1 ? "NO" : "OK");
    // From here obj owns the list, and each added entry belongs to the list, so an early return in
    // the loop frees them all through JsonPtr.
    json_object_object_add(obj.get(), "NAS", list);
    for (int i = 0; i < num; i++) {
        json_object *entry = json_object_new_object();
        if (!entry)
            return;
        // Path i starts at byte 4 + 256 * i of the payload, so path 2 is at 516. The length is
        // passed along because a path may fill its slot without a NUL.
        cgi_put_field(entry, "filePath",
                      reinterpret_cast<const char *>(bytes + offsetof(nas_search_result, filePath) + 256u * i), 256);
        json_object_array_add(list, entry);
    }
    cgi_answer_json_done(obj.get(), 1);
}

void on_set_recycle_cb(int count, const void *payload)
{
    // Read only to make sure a record arrived; its value doesn't affect the answer.
    int32_t ignored;
    if (!cgi_first_record(count, payload, &ignored))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_str(obj.get(), "status", "OK");
    cgi_answer_json_done(obj.get(), 1);
}

void on_get_recycle_mode_cb(int count, const void *payload)
{
    recycle_mode_info info;
    if (!cgi_first_record(count, payload, &info))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_fields_to_json(kRecycleModeFields, &info, obj.get());
    answer_or_json_error(obj.get());
}

// Searches within the field's own length, since strstr could run past 28 bytes that hold no NUL.
// The text may stand anywhere: "Result: PASSED" gives 1, while "FAILED" or an empty field gives 0.
int storage_smart_passed(const disk_smart_info &info)
{
    static const char kPassed[] = "PASSED";
    size_t len = qv_field_len(info.selfEvaluation, sizeof info.selfEvaluation);
    const char *end = info.selfEvaluation + len;
    return std::search(info.selfEvaluation, end, kPassed, kPassed + sizeof kPassed - 1) != end ? 1 : 0;
}

void on_get_smart_attr_cb(int count, const void *payload)
{
    disk_smart_info info;
    if (!cgi_first_record(count, payload, &info))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "selfEvaluation", storage_smart_passed(info));
    answer_or_json_error(obj.get());
}
