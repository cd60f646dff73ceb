// Date, time and NTP.

#include <cstring>
#include <ctime>

#include "common/paths.h"
#include "platform/qvdb/qvdb_network.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/network/network_records.h"
#include "webcgi/network/net_change.h"
#include "webcgi/network/net_input.h"
#include "webcgi/network/network.h"

namespace {

// With NTP off, this failoverMode skips the manual time check and leaves the time payload all
// zero.
constexpr int kFailoverKeepsClock = 2;
constexpr int kOpTimeSet = 225;
constexpr int kParamTime = 900;

// The page's manual time, "%Y-%m-%d %H:%M:%S" and nothing else.
bool manual_time_ok(const char *s)
{
    // "2024-01-05 08:30:00" has 19 characters. strptime alone would also take "2024-1-5 8:30:0",
    // which has 15, so the length enforces the padded form.
    if (std::strlen(s) != 19)
        return false;
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    const char *end = strptime(s, "%Y-%m-%d %H:%M:%S", &tm);
    // strptime returns null on a mismatch, else the first character it did not read, which must be
    // the end of the text.
    return end && *end == '\0';
}

// Minutes, from one hour to 30 days. The position is the index that both conversions use, so
// inserting or reordering entries changes what an existing index means.
const int kIntervals[] = {60, 120, 300, 600, 1440, 2880, 7200, 14400, 43200};
constexpr int kDefaultIntervalIndex = 4;

} // namespace

// Exact match only: 1440 gives 4, and so does an unlisted 90, which interval_index_to_minutes then
// turns into 1440.
int minutes_to_interval_index(int minutes)
{
    for (int i = 0; i < static_cast<int>(sizeof kIntervals / sizeof kIntervals[0]); i++)
        if (kIntervals[i] == minutes)
            return i;
    return kDefaultIntervalIndex;
}

int interval_index_to_minutes(int index)
{
    // Valid indexes are 0 to 8; -1 or 9 yields the default 1440 instead of reading outside the
    // table.
    if (index < 0 || index >= static_cast<int>(sizeof kIntervals / sizeof kIntervals[0]))
        return kIntervals[kDefaultIntervalIndex];
    return kIntervals[index];
}

// Passed to cgi_web_json, so it runs before on_set_time_info reads a field. ntpServer, manualTime
// and failoverMode have no rule here.
int check_time_info(json_object *obj)
{
    static const cgi_key_rule rules[] = {
        {"ntpEnable", CGI_KEY_INT, 0, 1},         {"dstEnable", CGI_KEY_INT, 0, 1},
        {"timeZone", CGI_KEY_PRESENT, 0, 0},      {"timeZoneName", CGI_KEY_PRESENT, 0, 0},
        {"syncEnable", CGI_KEY_PRESENT, 0, 0},    {"syncInterval", CGI_KEY_PRESENT, 0, 0},
        {"syncPc", CGI_KEY_PRESENT, 0, 0},
    };
    return cgi_check_keys(obj, rules);
}

void on_get_time_info(char *)
{
    time_info row;
    std::memset(&row, 0, sizeof row);
    read_time(qvpath::kDatabase, &row);
    time_t now = std::time(nullptr);
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    // The date comes from the system clock in the system's zone; the stored row supplies only the
    // settings.
    localtime_r(&now, &tm);

    JsonPtr obj(json_object_new_object());
    if (!obj)
        return;
    json_object *o = obj.get();
    char buf[32];
    // tm_year counts from 1900, so 124 is shown as "2024". tm_mon below counts from 0, so March,
    // 2, becomes "03".
    qv_format(buf, sizeof buf, "%.4d", tm.tm_year + 1900);
    cgi_put_str(o, "dateYear", buf);
    const struct {
        const char *key;
        int value;
    } parts[] = {{"dateMon", tm.tm_mon + 1}, {"dateDay", tm.tm_mday}, {"dateHour", tm.tm_hour},
                 {"dateMin", tm.tm_min},     {"dateSec", tm.tm_sec}};
    for (const auto &p : parts) {
        qv_format(buf, sizeof buf, "%.2d", p.value);
        cgi_put_str(o, p.key, buf);
    }
    // Built from the same tm as the separate parts, so the two cannot disagree by a second.
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    cgi_put_str(o, "serverTime", buf);
    cgi_put_int(o, "ntpEnable", row.ntpEnable);
    cgi_put_int(o, "dstEnable", row.dstEnable);
    cgi_put_text(o, "timeZone", row.timeZone);
    cgi_put_text(o, "timeZoneName", row.timeZoneName);
    cgi_put_text(o, "ntpServer", row.ntpServer);
    cgi_put_int(o, "syncEnable", row.syncEnable);
    cgi_put_int(o, "syncInterval", row.syncInterval);
    cgi_put_int(o, "syncPc", row.syncPc);
    cgi_answer_json(o);
}

void on_set_time_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_time_info);
    if (!req)
        return;
    net_request in(req.get());
    int32_t failover = in.int_or("failoverMode", 0);

    // The stored row is not read first: the page sends every field.
    time_info row;
    std::memset(&row, 0, sizeof row);
    row.syncPc = in.int_or("syncPc", 0);
    row.ntpEnable = in.int_or("ntpEnable", 0);
    row.dstEnable = in.int_or("dstEnable", 0);
    row.syncEnable = in.int_or("syncEnable", 0);
    row.syncInterval = in.int_or("syncInterval", 0);
    in.text("timeZone", row.timeZone);
    in.text("timeZoneName", row.timeZoneName);
    in.text("ntpServer", row.ntpServer, net_text::server);
    char manual[128];
    in.text_buf("manualTime", manual, sizeof manual);

    time_set_payload pay;
    std::memset(&pay, 0, sizeof pay);
    // The quoted text needs 19 + 2 characters and the NUL, 22 of the payload's 32 bytes. A refused
    // time makes in.bad() true below, so nothing is stored or sent.
    if (row.ntpEnable == 0 && failover != kFailoverKeepsClock) {
        // A time the core service cannot read would be sent cut and unquoted.
        if (!manual_time_ok(manual))
            in.refuse();
        else
            qv_format(pay.text, sizeof pay.text, "\"%s\"", manual);
    }
    if (in.bad())
        return;
    if (!net_store(write_time, &row))
        return;
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
    // "OK" is out already: a silent core service leaves only a debug line.
    cgi_start_ipc(on_network_ipc_callback, REQ_TIME_SET, static_cast<int>(sizeof pay), &pay, 0);
    cgi_stop_ipc();
    if (cgi_callback_result() == 0)
        CGI_LOG("time set: no answer from the core service");
    // Logged whether or not the core service answered.
    cgi_send_op_log(on_network_ipc_callback, kOpTimeSet, kParamTime, -1);
}

void on_set_systime_cb(int, const void *)
{
    // The request has no payload; length 0 goes with a valid pointer.
    static const char kNone[1] = {0};
    cgi_start_ipc(on_network_ipc_callback, REQ_TIME_SET_DONE, 0, kNone, 1);
    cgi_stop_ipc();
    // Raised last, after the follow-up request has been sent and its exchange stopped.
    cgi_callback_done(1);
}
