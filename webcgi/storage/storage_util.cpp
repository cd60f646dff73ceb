/*
 * Parses bounded numbers, sends disk operation-log records and answers one-word results for the
 * storage handlers.
 */
#include "webcgi/storage/storage_util.h"

#include <cerrno>
#include <cstdlib>

#include "platform/qvfs/qvfs.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/storage/storage.h"
#include "webcgi/storage/storage_records.h"

int storage_number_text(const char *data, int32_t lo, int32_t hi, int32_t *out)
{
    if (!data || !*data)
        return -1;
    // strtol leaves errno alone on success, so an old ERANGE would otherwise look like an overflow
    // here.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(data, &end, 10);
    if (errno != 0 || end == data || v < lo || v > hi)
        return -1;
    *out = static_cast<int32_t>(v);
    return 0;
}

void storage_send_disk_log(int sub_type, int param_type, int32_t port, const disk_format_detail *detail)
{
    op_log_info rec;
    if (cgi_op_log_prepare(&rec, sub_type, param_type, -1) != 0)
        return;
    rec.chnid = port;
    if (detail)
        qvfs_log_pack_detail(&rec, STORAGE_LOG_DETAIL_FORMAT, detail, static_cast<int>(sizeof *detail));
    cgi_op_log_send(on_storage_ipc_callback, &rec);
}

void storage_answer_ok_or_error(int count, const void *payload)
{
    // Without a record nothing is answered and cgi_callback_done is not called; any value other
    // than 0 still completes the request, with "Error".
    int32_t result;
    if (!cgi_first_record(count, payload, &result))
        return;
    cgi_writeback_webserver(CGI_ANSWER_TEXT, result == 0 ? "OK" : "Error");
    cgi_callback_done(1);
}
