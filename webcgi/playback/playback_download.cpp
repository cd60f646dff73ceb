// The recording download: headers and file name, the writer on standard output, the chunk
// decoder feeding it, and the busy state and stop of a download.

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/clock.h"
#include "common/paths.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/gate.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/playback/playback.h"
#include "webcgi/playback/playback_handlers.h"
#include "webcgi/playback/playback_live.h"
#include "webcgi/playback/remote_backup.h"

// The running download's writer, set and cleared on the handler's thread and read by the
// chunk decoder; the end flag the decoder raises.
std::atomic<qv_avi *> g_download_avi{nullptr};
std::atomic<int> g_download_done{0};

namespace {

constexpr cgi_key_rule kDownloadRules[] = {
    {"id", CGI_KEY_INT, 0, 63},
    {"startTime", CGI_KEY_PRESENT, 0, 0},
    {"endTime", CGI_KEY_PRESENT, 0, 0},
};

bool busy_marker(void)
{
    return ::access(qv_path(qvpath::kPbDownload).c_str(), F_OK) == 0;
}

// A page time "%Y-%m-%dT%H:%M:%SZ" as local time, normalised; the seconds since the epoch.
// Read field by field rather than with strptime, which refuses the hour 24 the pages send
// for the end of a day: mktime carries it into the next day.
int64_t read_web_time(const char *text, struct tm *tm)
{
    char buf[32];
    qv_copy_text(buf, text ? text : "");
    std::memset(tm, 0, sizeof *tm);
    int v[6] = {1900, 1, 0, 0, 0, 0};
    std::sscanf(buf, "%4d-%2d-%2dT%2d:%2d:%2d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    tm->tm_year = v[0] - 1900;
    tm->tm_mon = v[1] - 1;
    tm->tm_mday = v[2];
    tm->tm_hour = v[3];
    tm->tm_min = v[4];
    tm->tm_sec = v[5];
    tm->tm_isdst = -1;
    return static_cast<int64_t>(mktime(tm));
}

void time_part(const struct tm &t, int64_t secs, char *out, size_t size)
{
    std::snprintf(out, size, "%d_%d_%d_%d_%d_%d_%" PRId64, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec, secs);
}

void request_time(const struct tm &t, char (&out)[32])
{
    std::snprintf(out, sizeof out, "%d-%d-%d %d:%d:%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
}

} // namespace

int check_download_param(json_object *req)
{
    return cgi_check_keys(req, kDownloadRules);
}

void download_file_name(int chn, const struct tm &start, int64_t start_t, const struct tm &end, int64_t end_t,
                        char out[128])
{
    // The mask is shifted unsigned: channel 63 gives the sign bit, printed signed as the
    // pages expect.
    int64_t mask = static_cast<int64_t>(uint64_t{1} << (chn & 63));
    char a[64], b[64];
    time_part(start, start_t, a, sizeof a);
    time_part(end, end_t, b, sizeof b);
    char full[256];
    std::snprintf(full, sizeof full, "%" PRId64 "DDD%s-%s_%d.avi", mask, a, b, chn);
    std::memcpy(out, full, 127);
    out[127] = '\0';
}

void on_get_download_state(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    cgi_writeback_webserver(CGI_ANSWER_TEXT, busy_marker() ? "{\"isOK\": 0}" : "{\"isOK\": 1}");
}

void on_download_record(char *data)
{
    JsonPtr req = cgi_web_json(data, check_download_param);
    if (!req)
        return;
    int chn = qv_json_get_int(req.get(), "id");
    // A channel the user may not play back is refused like one out of range.
    if (!cgi_user_may_channel(cgi_channel_use::playback, chn))
        return;
    if (busy_marker()) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "BUSY NOW");
        return;
    }
    int32_t stream_type = 0;
    if (cgi_json_opt_int(req.get(), "streamType", &stream_type) != 0)
        return;
    struct tm start, end;
    int64_t start_t = read_web_time(qv_json_get_string(req.get(), "startTime"), &start);
    int64_t end_t = read_web_time(qv_json_get_string(req.get(), "endTime"), &end);
    req.reset();
    char name[128];
    download_file_name(chn, start, start_t, end, end_t, name);

    cgi_send_op_log(on_stream_callback, OP_LOG_SUB_PLAYBACK, OP_LOG_PARAM_PLAYBACK, chn);

    record_download_req r;
    std::memset(&r, 0, sizeof r);
    r.chn = chn;
    r.stream_type = stream_type;
    request_time(start, r.start);
    request_time(end, r.end);

    FILE *out = cgi_out();
    std::fprintf(out, "Content-Type:application/octet-stream\r\n");
    std::fprintf(out, "Content-Disposition: attachment; filename= %s\r\n\r\n", name);
    std::fflush(out);
    errno = 0;
    if (nice(19) == -1 && errno != 0)
        CGI_LOG("nice: %s", std::strerror(errno));

    if (qv_avi *old = g_download_avi.exchange(nullptr))
        remote_backup_qvfs_close(old);
    qv_avi *avi = nullptr;
    if (remote_backup_qvfs_open(out, &avi) == 0) {
        g_download_done.store(0);
        g_download_avi.store(avi);
        // The chunk decoder never raises the answer flag: this wait runs to its limit while
        // the chunks already flow into the writer.
        cgi_start_ipc(on_stream_callback, REQ_RECORD_DOWNLOAD, static_cast<int>(sizeof r), &r, 0);
        while (g_download_done.load() != 1 && remote_backup_task_run_status())
            qv_sleep_ms(40);
        // No chunk may reach the writer once it is closed.
        cgi_stop_ipc();
        g_download_avi.store(nullptr);
        remote_backup_qvfs_close(avi);
    }
    std::fflush(out);
}

void on_get_download_playtime_cb(int count, const void *payload)
{
    // An answer shorter than one record is ignored.
    download_chunk_head head;
    if (count < 1 || !payload)
        return;
    std::memcpy(&head, payload, sizeof head);
    if (!g_download_avi.load() || head.len == DOWNLOAD_PIECE_END) {
        g_download_done.store(1);
        return;
    }
    if (head.len == DOWNLOAD_PIECE_INTERRUPTED) {
        remote_backup_qvfs_interrup();
        g_download_done.store(1);
        return;
    }
    // A piece length outside the record is ignored.
    if (head.len < 0 || head.len > DOWNLOAD_PIECE_MAX)
        return;
    remote_backup_qvfs_write(head.frame, static_cast<const unsigned char *>(payload) + sizeof head, head.index,
                             head.len);
}

void on_stop_download_record(char *)
{
    if (::unlink(qv_path(qvpath::kPbDownload).c_str()) != 0 && errno != ENOENT)
        CGI_LOG("unlink pbdownload: %s", std::strerror(errno));
    cgi_core_notify(on_stream_callback, REQ_RECORD_DOWNLOAD_STOP, nullptr, 0);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}
