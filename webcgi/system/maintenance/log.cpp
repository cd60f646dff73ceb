// Operation log: search, details, CSV export, export-in-progress probe and the type list.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/trans/trans.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/system/system.h"
#include "webcgi/system/maintenance/maint_handlers.h"
#include "webcgi/network/net_platform.h"

namespace {

// Answer kind of a download whose header lines the handler writes itself.
constexpr int kAnswerRaw = 2;

// What the handler leaves for its decoder (one request per process).
char g_log_language[32];
// The search answer repeats the requested page number, which on_log_search_info_cb takes from
// here.
int32_t g_log_cur_page_num;
// Set by on_download_logfile and read by on_log_web_export_info_cb to choose the word in the file
// name.
int32_t g_log_export_main_type = 1;

// Indexed by log_main_type_to_index. Entry 0 serves types without an index (-1), entry 1 main type
// 1, so both give "All".
const char *const kExportWords[] = {"All", "All", "Event", "Operation", "Information", "Exception", "Debug"};

// Formats seconds since the epoch in the device's local zone, in the shape log_parse_time reads
// with a blank as separator.
std::string local_time_text(int64_t t)
{
    time_t tt = static_cast<time_t>(t);
    struct tm tmv {};
    localtime_r(&tt, &tmv);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4d-%02d-%02d %02d:%02d:%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
                  tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    return buf;
}

// Looks up a text in the current language, so trans_init must have run and trans_deinit must not
// have. The result is a string of its own, as buf ends with the call.
std::string tr(int64_t key)
{
    char buf[256];
    return trans_get_value(key, buf, sizeof buf);
}

// The record's client address and user, cut at their fields' ends.
std::string field_text(const char *f, size_t n) { return std::string(f, qv_field_len(f, n)); }

// Reads the common search keys into req; -1 when a value is not what it must be.
int fill_search(json_object *obj, char sep, log_search_req *req)
{
    // sep is the character between date and time: a blank from the search page, 'T' from the
    // export.
    if (log_parse_time(qv_json_get_string(obj, "startTime"), sep, &req->start_time) != 0 ||
        log_parse_time(qv_json_get_string(obj, "endTime"), sep, &req->end_time) != 0)
        return -1;
    req->main_type = qv_json_get_int(obj, "mainType");
    json_object *arr = qv_json_get(obj, "subTypeArr");
    size_t n = qv_json_array_len(arr);
    // Entries past LOG_SUB_TYPES_MAX are ignored, not refused. sub_count grows with each entry
    // stored, so it matches what the array holds.
    for (size_t i = 0; i < n && i < LOG_SUB_TYPES_MAX; i++) {
        json_object *e = qv_json_array_get(arr, i);
        if (!json_object_is_type(e, json_type_int))
            return -1;
        req->sub_types[i] = json_object_get_int64(e);
        req->sub_count = static_cast<int32_t>(i + 1);
    }
    const char *lang = qv_json_get_string(obj, "language");
    if (!trans_language_valid(lang))
        return -1;
    // Kept for the decoder, which starts the translation with it. Only a language that passed the
    // check gets here.
    qv_copy_text(g_log_language, lang);
    return 0;
}

} // namespace

// Main types are single bits, while the index is dense: 8 gives 4 and 32 gives 5, because 16 has
// no entry. The index is both a translation key and a position in kExportWords; other values give
// -1.
int log_main_type_to_index(int main_type)
{
    switch (main_type) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 8: return 4;
    case 32: return 5;
    case 64: return 6;
    default: return -1;
    }
}

int log_parse_time(const char *text, char sep, int32_t *out)
{
    if (!text || std::strlen(text) > 31)
        return -1;
    char fmt[] = "%Y-%m-%d %H:%M:%S";
    // Position 8 of the format is the blank between %d and %H.
    fmt[8] = sep;
    struct tm tmv {};
    const char *end = strptime(text, fmt, &tmv);
    // The whole text must be used up; trailing characters make it invalid.
    if (!end || *end != '\0')
        return -1;
    // Lets mktime work out whether daylight saving time applies at that date; the 0 left by the
    // zeroing would claim that it does not.
    tmv.tm_isdst = -1;
    // Through 64 bits: time_t is 32-bit on the target, and the record's field is.
    int64_t t = static_cast<int64_t>(mktime(&tmv));
    // -1 is mktime's error value, so the one second before the epoch is refused along with real
    // failures.
    if (t == -1 || t < INT32_MIN || t > INT32_MAX)
        return -1;
    *out = static_cast<int32_t>(t);
    return 0;
}

// Tests common to search and export: presence, types and rough ranges. Times and language are only
// looked for here; fill_search parses and validates them.
int check_log_search_param(json_object *obj)
{
    if (!obj || !qv_json_get(obj, "language"))
        return -1;
    json_object *mt = qv_json_get(obj, "mainType");
    // The range alone does not prove a known type: 3 or 16 passes here and later gets index -1.
    if (!json_object_is_type(mt, json_type_int) || json_object_get_int64(mt) < 1 || json_object_get_int64(mt) > 64)
        return -1;
    // A missing or empty array yields no integer and fails. The smallest sub-type accepted is 10,
    // the key that heads each list of on_get_log_type_list.
    json_object *first = qv_json_array_get(qv_json_get(obj, "subTypeArr"), 0);
    if (!json_object_is_type(first, json_type_int) || json_object_get_int64(first) <= 9)
        return -1;
    if (!qv_json_get(obj, "startTime") || !qv_json_get(obj, "endTime") || !qv_json_get(obj, "curPageNum"))
        return -1;
    return 0;
}

std::string log_short_address(const char *ip)
{
    std::string s = ip ? ip : "";
    // Cuts the seven characters of "::ffff:", but only when a dot shows that a dotted IPv4 address
    // follows. Other addresses lose just the part from '%' on.
    if (s.rfind("::ffff:", 0) == 0 && s.find('.') != std::string::npos)
        return s.substr(7);
    size_t pct = s.find('%');
    return pct == std::string::npos ? s : s.substr(0, pct);
}

// Null counts as empty text. As an example, say "hi" becomes "say ""hi""" with the outer quotes
// added.
std::string csv_field(const char *text, bool quote_always)
{
    std::string s = text ? text : "";
    if (!quote_always && s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

// Rewrites the request in place from bit sets to single sub-types. Each of the first three entries
// is a set plus 10, and bit i stands for base + i. With 13, 10, 14 the sets are 3, 0 and 4, giving
// 101, 102 and 202 and a count of 3. Main types other than 4, and a first entry of exactly 10,
// stay as they are.
void log_expand_sub_types(log_search_req *req)
{
    if (req->main_type != 4 || req->sub_types[0] == 10)
        return;
    static constexpr int64_t kBases[3] = {101, 131, 200};
    // The sets are copied out first because the loop below writes its results over the same array.
    int64_t sets[3];
    for (int k = 0; k < 3; k++)
        sets[k] = k < req->sub_count ? req->sub_types[k] - 10 : 0;
    int n = 0;
    for (int k = 0; k < 3; k++)
        for (int i = 0; i < 30; i++)
            if (sets[k] >= 0 && (sets[k] >> i) & 1)
                req->sub_types[n++] = kBases[k] + i;
    // Clears the entries behind the result, so that none of the request's encoded values remain.
    for (int j = n; j < LOG_SUB_TYPES_MAX; j++)
        req->sub_types[j] = 0;
    req->sub_count = n;
}

// ---- Search ----

void on_get_log_info(char *data)
{
    JsonPtr obj = cgi_web_json(data);
    if (!obj || check_log_search_param(obj.get()) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    log_search_req req{};
    if (cgi_json_int_in(qv_json_get(obj.get(), "curPageNum"), INT32_MIN, INT32_MAX, &req.page) != 0 ||
        cgi_json_opt_int(obj.get(), "searchNoChn", &req.no_chn) != 0 || fill_search(obj.get(), ' ', &req) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // Must be set before the call, since the decoder that handles the answer reads it.
    g_log_cur_page_num = req.page;
    // Character n stands for channel bit n, so "101" gives 5. Characters other than '1' leave
    // their bit clear and do not end the scan, unlike in maint_mask_from_bits.
    const char *mask = qv_json_get_string(obj.get(), "chnMask");
    for (int n = 0; n < 64 && mask[n]; n++)
        if (mask[n] == '1')
            req.chn_mask |= uint64_t{1} << n;
    cgi_core_call(on_system_ipc_callback, REQ_LOG_SEARCH, &req, sizeof req, CGI_ANSWER_JSON);
}

// Decoder of REQ_LOG_SEARCH: turns one page of records into the JSON answer. Each path ends the
// callback exactly once, with cgi_callback_done or cgi_answer_json_done.
void on_log_search_info_cb(int count, const void *payload)
{
    if (count < 1 || !payload) {
        cgi_writeback_webserver(CGI_ANSWER_JSON, "ERROR");
        cgi_callback_done(1);
        return;
    }
    auto *page = new log_search_page;
    std::memcpy(page, payload, sizeof *page);
    trans_init(g_log_language);
    JsonPtr ans(json_object_new_object());
    json_object *list = json_object_new_array();
    // The number comes from the payload, so it is held between 0 and the size of rec before it
    // limits the loop.
    int num = page->num < 0 ? 0 : page->num > LOG_PAGE_RECORDS ? LOG_PAGE_RECORDS : page->num;
    for (int i = 0; list && i < num; i++) {
        const op_log_info &r = page->rec[i];
        json_object *o = json_object_new_object();
        if (!o)
            break;
        cgi_put_int(o, "no", i);
        cgi_put_int(o, "mainTypeValue", r.main_type);
        cgi_put_str(o, "mainType", tr(log_main_type_to_index(r.main_type)).c_str());
        cgi_put_int(o, "subTypeValue", static_cast<int32_t>(r.sub_type));
        cgi_put_str(o, "subType", tr(r.sub_type).c_str());
        cgi_put_int(o, "pts", r.time);
        cgi_put_str(o, "ptc", local_time_text(r.time).c_str());
        cgi_put_int(o, "parameterValue", r.param_type);
        cgi_put_str(o, "parameter", tr(r.param_type).c_str());
        cgi_put_int(o, "remote", r.remote);
        cgi_put_int(o, "chanNo", r.chnid);
        cgi_put_int(o, "disk", log_channo_is_disk(r.main_type, r.sub_type));
        cgi_put_int(o, "size", r.detail_len);
        cgi_put_text(o, "detail", r.detail);
        json_object *d2 = json_object_new_array();
        // Sends the first 512 detail bytes again as 128 big-endian integers, so that
        // on_get_log_details can rebuild them exactly. The bytes 1, 2, 3, 4 become 16909060; a
        // first byte of 128 or more gives a negative number.
        for (int w = 0; d2 && w < 128; w++) {
            const auto *b = reinterpret_cast<const unsigned char *>(r.detail) + w * 4;
            uint32_t v = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
            json_object_array_add(d2, json_object_new_int(static_cast<int32_t>(v)));
        }
        json_object_object_add(o, "detail2", d2);
        cgi_put_str(o, "ip", log_short_address(field_text(r.ip, sizeof r.ip).c_str()).c_str());
        cgi_put_text(o, "user", r.user);
        json_object_array_add(list, o);
    }
    cgi_put_int(ans.get(), "count", page->total);
    cgi_put_int(ans.get(), "num", page->num);
    cgi_put_int(ans.get(), "curPageNum", g_log_cur_page_num);
    // Adding the list hands its ownership to ans. Without ans nobody owns it, so it is released
    // here.
    if (ans)
        json_object_object_add(ans.get(), "log", list);
    else
        json_object_put(list);
    delete page;
    cgi_answer_json_done(ans.get(), 1);
    trans_deinit();
}

// ---- Export ----

void on_download_logfile(char *data)
{
    JsonPtr obj = cgi_web_json(data);
    if (!obj || check_log_search_param(obj.get()) != 0)
        return;
    log_search_req req{};
    if (cgi_json_opt_int(obj.get(), "na", &req.no_chn) != 0 || fill_search(obj.get(), 'T', &req) != 0)
        return;
    // Done before the request is sent, since the core service gets the sub-types from this record.
    log_expand_sub_types(&req);
    char ch[65];
    cgi_web_get_text(obj.get(), "ch", ch);
    // Here the mask comes as a decimal number, not as a row of characters: "5" selects bits 0 and
    // 2.
    req.chn_mask = static_cast<uint64_t>(std::atoll(ch));
    req.page = 1;
    g_log_export_main_type = req.main_type;

    // The marker lives in a folder of our own; a link planted there is never followed.
    std::string dir = qv_path(qvpath::kLogExportDir);
    std::string marker = qv_path(qvpath::kLogExportMarker);
    // A folder left by an earlier export is fine; only other errors are logged, and the export
    // goes on regardless.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        CGI_LOG("cannot make %s", qvpath::kLogExportDir);
    // The marker exists while the core call runs, and on_check_download_log looks for it. If it
    // cannot be created the export still runs, only the probe does not see it.
    int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    cgi_core_call(on_system_ipc_callback, REQ_LOG_EXPORT, &req, sizeof req, CGI_ANSWER_JSON);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(marker.c_str());
    }
}

// The input is an int32_t count, then for each record an op_log_info followed by LOG_DETAIL_TEXT
// bytes of detail. A missing count gives 0 rows, and a negative one writes none.
int log_export_rows(FILE *in, FILE *out)
{
    int32_t count = 0;
    if (std::fread(&count, sizeof count, 1, in) != 1)
        return 0;
    op_log_info rec;
    auto *detail = new char[LOG_DETAIL_TEXT];
    int i = 0;
    for (; i < count; i++) {
        // A file shorter than its count promises ends the loop; the rows already written stand,
        // and a half-read record is not written.
        if (std::fread(&rec, sizeof rec, 1, in) != 1 || std::fread(detail, LOG_DETAIL_TEXT, 1, in) != 1)
            break;
        // The detail block need not end in a NUL, and it is used as a C string below.
        detail[LOG_DETAIL_TEXT - 1] = '\0';
        std::string param = tr(rec.param_type);
        std::string addr = log_short_address(field_text(rec.ip, sizeof rec.ip).c_str()).substr(0, 127);
        // Nine columns in the order of the heading line, which also ends in a comma. Only the
        // detail is always quoted; an empty parameter or detail shows as N/A.
        std::string line = std::to_string(i + 1) + "," + local_time_text(rec.time) + "," +
                           csv_field(tr(log_main_type_to_index(rec.main_type)).c_str(), false) + "," +
                           csv_field(tr(rec.sub_type).c_str(), false) + "," +
                           (param.empty() ? std::string("N/A") : csv_field(param.c_str(), false)) + "," +
                           csv_field(field_text(rec.user, sizeof rec.user).c_str(), false) + "," +
                           csv_field(addr.c_str(), false) + "," + std::to_string(rec.chnid) + "," +
                           csv_field(detail[0] ? detail : "N/A", true) + ",\r\n";
        std::fwrite(line.data(), 1, line.size(), out);
        std::fflush(out);
    }
    delete[] detail;
    return i;
}

namespace {

// The core service's export file: a device path, whole within its field, absolute, no "..",
// a regular file (never through a link). Null otherwise.
FILE *open_export_file(const log_export_result &res, std::string *real)
{
    // A length equal to the field size means no NUL was found, so the path may be cut and is
    // refused.
    size_t n = qv_field_len(res.path, sizeof res.path);
    if (n == 0 || n == sizeof res.path || res.path[0] != '/')
        return nullptr;
    std::string dev(res.path, n);
    if (dev.find("..") != std::string::npos)
        return nullptr;
    *real = qv_path(dev.c_str());
    int fd = ::open(real->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        real->clear();
        return nullptr;
    }
    // fstat looks at the file already opened, so the test cannot be misled by a name that has
    // changed since.
    struct stat st;
    // An empty file yields no stream, but real stays set when the name is a regular file, so the
    // caller still removes it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        // Only a regular file of ours to remove.
        if (::lstat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            real->clear();
        return nullptr;
    }
    // The stream takes over the descriptor; the caller's fclose closes both.
    return ::fdopen(fd, "rb");
}

} // namespace

void on_log_web_export_info_cb(int count, const void *payload)
{
    // Zeroed, so an answer without payload leaves an empty path. open_export_file refuses that,
    // and the download holds only the heading line.
    log_export_result res{};
    if (count >= 1 && payload)
        std::memcpy(&res, payload, sizeof res);
    trans_init(g_log_language);
    time_t now = time(nullptr);
    struct tm tmv {};
    localtime_r(&now, &tmv);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%4d%02d%02d%02d%02d%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
                  tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    // An unknown main type has index -1 and falls back to entry 0.
    int idx = log_main_type_to_index(g_log_export_main_type);
    const char *word = kExportWords[idx < 0 ? 0 : idx];
    char mac[64] = {};
    if (read_mac_conf(mac, sizeof mac) != 0)
        mac[0] = '\0';
    char head[256];
    // The blank line ends the HTTP headers; the column names after it are already the first line
    // of the file.
    std::snprintf(head, sizeof head,
                  "Content-Type:application/octet-stream\r\n"
                  "Content-Disposition: attachment; filename= %s_log_%s_%s.csv\r\n\r\n"
                  "Number,Time,Main,Sub,Parameter,User,Ip,Channel,Log information,\r\n",
                  word, mac, stamp);
    // The rows go straight to the output behind the head, so they are sent only when the head was
    // written.
    if (cgi_writeback_webserver(kAnswerRaw, head) == 0) {
        std::string real;
        if (FILE *in = open_export_file(res, &real)) {
            log_export_rows(in, cgi_out());
            std::fclose(in);
        }
        // Not tied to the stream: a refused empty file is removed as well. An empty name means
        // there is nothing to remove.
        if (!real.empty())
            ::unlink(real.c_str());
    }
    trans_deinit();
    cgi_callback_done(1);
}

// ---- Details ----

void on_get_log_details(char *data)
{
    // Rebuilds the record from the values the search answer gave out and asks the core service for
    // its details. Absent numbers read as 0.
    JsonPtr obj = cgi_web_json(data);
    if (!obj)
        return;
    op_log_info rec{};
    int32_t sub = 0;
    json_object *o = obj.get();
    if (cgi_json_opt_int(o, "mainTypeValue", &rec.main_type) || cgi_json_opt_int(o, "subTypeValue", &sub) ||
        cgi_json_opt_int(o, "pts", &rec.time) || cgi_json_opt_int(o, "parameterValue", &rec.param_type) ||
        cgi_json_opt_int(o, "remote", &rec.remote) || cgi_json_opt_int(o, "chanNo", &rec.chnid) ||
        cgi_json_opt_int(o, "size", &rec.detail_len))
        return;
    // Read through an int32_t because the optional-integer reader fills only that type.
    rec.sub_type = sub;
    json_object *d2 = qv_json_get(o, "detail2");
    // Reverses the packing in on_log_search_info_cb. Missing words become zero bytes, and a
    // negative number returns to its bit pattern, so -1 gives four bytes of 255.
    for (size_t w = 0; w < 128; w++) {
        json_object *e = qv_json_array_get(d2, w);
        uint32_t v = e ? static_cast<uint32_t>(json_object_get_int64(e)) : 0;
        auto *b = reinterpret_cast<unsigned char *>(rec.detail) + w * 4;
        b[0] = static_cast<unsigned char>(v >> 24);
        b[1] = static_cast<unsigned char>(v >> 16);
        b[2] = static_cast<unsigned char>(v >> 8);
        b[3] = static_cast<unsigned char>(v);
    }
    cgi_web_get_text(o, "ip", rec.ip);
    cgi_web_get_text(o, "user", rec.user);
    cgi_core_call(on_system_ipc_callback, REQ_LOG_DETAIL, &rec, sizeof rec, CGI_ANSWER_TEXT);
}

// Without a NUL in the payload the whole len is taken, so the search never runs past its end. Null
// gives an empty text.
std::string log_detail_text(const void *payload, size_t len)
{
    if (!payload)
        return "";
    const char *p = static_cast<const char *>(payload);
    const void *nul = std::memchr(p, '\0', len);
    return std::string(p, nul ? static_cast<const char *>(nul) - p : len);
}

void on_log_web_get_log_detail_cb(int count, const void *payload)
{
    // For this answer count is the payload's length in bytes; a negative one is treated as 0.
    cgi_writeback_webserver(CGI_ANSWER_TEXT, log_detail_text(payload, count < 0 ? 0 : count).c_str());
    cgi_callback_done(1);
}

// ---- Export probe ----

void on_check_download_log(char *)
{
    struct stat st;
    // "OK" while on_download_logfile holds the marker during its core call, "NO" once it is gone.
    cgi_writeback_webserver(CGI_ANSWER_TEXT, ::lstat(qv_path(qvpath::kLogExportMarker).c_str(), &st) == 0 ? "OK" : "NO");
}

// ---- Type list ----

namespace {

// Appends one key with its name in the current language, so it may only run between trans_init and
// trans_deinit.
void add_key(json_object *arr, int key)
{
    json_object *o = json_object_new_object();
    cgi_put_int(o, "key", key);
    cgi_put_str(o, "name", tr(key).c_str());
    if (o)
        json_object_array_add(arr, o);
}

// Both ends are included: 400 to 413 without 408 gives 13 entries.
void add_range(json_object *arr, int from, int to, std::initializer_list<int> skip = {})
{
    for (int k = from; k <= to; k++) {
        bool skipped = false;
        for (int s : skip)
            skipped = skipped || s == k;
        if (!skipped)
            add_key(arr, k);
    }
}

} // namespace

void on_get_log_type_list(char *data)
{
    JsonPtr obj = cgi_web_json(data);
    // lan is read only from a parsed request; the test below then refuses a missing request and an
    // invalid language alike.
    const char *lan = obj ? qv_json_get_string(obj.get(), "lan") : "";
    if (!obj || !trans_language_valid(lan)) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    trans_init(lan);
    bool oem90 = get_param_int(qvpath::kDatabase, "oem_type", 0) == 90;
    JsonPtr ans(json_object_new_object());
    json_object *mains = json_object_new_array();
    json_object *subs = json_object_new_array();
    for (int mt : {1, 2, 4, 8, 32, 64}) {
        json_object *m = json_object_new_object();
        cgi_put_int(m, "key", mt);
        cgi_put_str(m, "name", tr(log_main_type_to_index(mt)).c_str());
        if (m)
            json_object_array_add(mains, m);
        json_object *s = json_object_new_array();
        // Each list starts with key 10; main type 1 has nothing else.
        add_key(s, 10);
        switch (mt) {
        case 2:
            // 31 and 32 are left out for all devices, 15 and 16 unless oem_type is 90. The calls
            // after this loop put 37 behind 41, and that is the order the client receives.
            for (int k = 11; k <= 36; k++)
                if (k != 31 && k != 32 && (oem90 || (k != 15 && k != 16)))
                    add_key(s, k);
            add_range(s, 38, 41);
            add_key(s, 37);
            add_key(s, 42);
            add_range(s, 43, 44);
            break;
        case 4:
            // These keys lie within what log_expand_sub_types can produce: 144, for instance, is
            // bit 13 over base 131.
            add_range(s, 101, 144);
            add_range(s, 200, 228);
            break;
        case 8: add_range(s, 500, 521, {507, 508, 509, 510}); break;
        case 32: add_range(s, 400, 413, {408}); break;
        case 64: add_range(s, 600, 603); break;
        default: break;
        }
        // Appended in the same order as the main types, since a list does not name the type it
        // belongs to.
        json_object_array_add(subs, s);
    }
    if (ans) {
        json_object_object_add(ans.get(), "mainType", mains);
        json_object_object_add(ans.get(), "subType", subs);
    }
    cgi_answer_json(ans.get());
    trans_deinit();
}
