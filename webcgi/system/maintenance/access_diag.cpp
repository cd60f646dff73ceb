// Access filter ("/6300", "/6301") and the diagnostic package ("/6310", "/6311").

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/fileio.h"
#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_system.h"
#include "platform/qvstd/qvstd_url.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/system/system.h"
#include "webcgi/system/system_maint.h"
#include "webcgi/status/file_download.h"

#define REQ_ACCESS_FILTER_CHANGED 1722
#define REQ_DIAGNOSIS_EXPORT 3528
// Fixed size of the directory field sent with the export request.
#define DIAG_DIR_FIELD 64
#define DIAG_PATH_MAX 1024

// Answers with both settings and the stored rows. The settings fall back to 0 for filterEnable and
// 1 for filterType.
void on_get_access_filter(char *)
{
    // Allocated without exceptions and zeroed; if this fails, the handler returns without an
    // answer.
    std::unique_ptr<access_filter_item[]> rows(new (std::nothrow) access_filter_item[QV_ACCESS_FILTER_MAX]());
    int count = 0;
    if (!rows)
        return;
    read_access_filter(qvpath::kDatabase, rows.get(), &count);
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "filterEnable", get_param_int(qvpath::kDatabase, "access_filter_enable", 0));
    cgi_put_int(obj.get(), "filterType", get_param_int(qvpath::kDatabase, "access_filter_type", 1));
    json_object *list = json_object_new_array();
    for (int i = 0; list && i < count; i++) {
        json_object *o = json_object_new_object();
        if (!o)
            break;
        cgi_put_int(o, "address_type", rows[i].address_type);
        cgi_put_text(o, "address", rows[i].address);
        // The array takes over o, so it is not released here.
        json_object_array_add(list, o);
    }
    // Adding hands list to obj. If either of them could not be created, list is still owned here
    // and must be released; json_object_put accepts null.
    if (obj && list)
        json_object_object_add(obj.get(), "filterList", list);
    else
        json_object_put(list);
    cgi_answer_json(obj.get());
}

namespace {

// Carries the new settings into store_filter and its outcome back in rc. rows is borrowed from the
// caller, so it must stay alive until the transaction returns.
struct filter_change {
    int32_t enable, type;
    const access_filter_item *rows;
    int count;
    int rc;
};

// Runs inside the transaction started by on_set_access_filter. The first write that fails skips
// the rest, and rc is both kept in the change and returned.
int store_filter(void *p)
{
    auto *c = static_cast<filter_change *>(p);
    c->rc = set_param_int(qvpath::kDatabase, "access_filter_enable", c->enable) == 0 &&
                    set_param_int(qvpath::kDatabase, "access_filter_type", c->type) == 0 &&
                    write_access_filter(qvpath::kDatabase, c->rows, c->count) == 0
                ? 0
                : -1;
    return c->rc;
}

} // namespace

// The whole list is checked before anything is stored: a bad body changes nothing.
void on_set_access_filter(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    json_object *o = req.get();
    json_object *list = qv_json_get(o, "filterList");
    // An empty array passes and stores an empty list, while a missing list or one over
    // QV_ACCESS_FILTER_MAX is refused. The upper bound also protects the fixed rows array below.
    if (!list || !json_object_is_type(list, json_type_array) || qv_json_array_len(list) > QV_ACCESS_FILTER_MAX)
        return;
    filter_change c{};
    if (cgi_json_opt_int(o, "filterEnable", &c.enable) != 0 || cgi_json_opt_int(o, "filterType", &c.type) != 0)
        return;
    access_filter_item rows[QV_ACCESS_FILTER_MAX] = {};
    int n = static_cast<int>(qv_json_array_len(list));
    for (int i = 0; i < n; i++) {
        json_object *e = qv_json_array_get(list, i);
        const char *addr = qv_json_get_string(e, "address");
        if (cgi_json_opt_int(e, "address_type", &rows[i].address_type) != 0 || maint_has_control(addr))
            return;
        qv_copy_text(rows[i].address, addr);
    }
    c.rows = rows;
    c.count = n;
    // Both results count: the transaction may fail by itself, and rc starts at 0, so it alone
    // would not show that.
    if (qvdb_transaction(qvpath::kDatabase, store_filter, &c) != 0 || c.rc != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    // The notice carries no settings, so it is sent only after they are in the database.
    cgi_core_notify(on_system_ipc_callback, REQ_ACCESS_FILTER_CHANGED, nullptr, 0);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

// Asks the core for a package, unless the marker file exists, which answers "Failed" at once. The
// "OK" text is not built here but in on_export_diagnosis_cb.
void on_export_diagnosis(char *)
{
    struct stat st;
    if (::stat(qv_path(qvpath::kDiagnosticMarker).c_str(), &st) == 0) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "Failed");
        return;
    }
    // Zeroed first, because the whole field is sent and not just the text in it.
    char dir[DIAG_DIR_FIELD] = {};
    qv_copy_text(dir, qvpath::kTmpDir);
    // A return of 0 means that the request was not completed by an answer, so this handler has to
    // write one itself.
    if (cgi_core_call(on_system_ipc_callback, REQ_DIAGNOSIS_EXPORT, dir, sizeof dir, CGI_ANSWER_NONE) == 0)
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "Failed");
}

// Keeps the path the core named (the only one "/6311" will stream) in a 0600 runtime file.
void on_export_diagnosis_cb(int count, const void *payload)
{
    const char *p = static_cast<const char *>(payload);
    int32_t result = -1;
    std::string path;
    // count is in bytes: the result sits at offset 4 and the path fills the rest from offset 8,
    // perhaps without a NUL. A count of 20 leaves 12 bytes for the path; fewer than 8 keeps result
    // at -1 and ends in "Failed".
    if (count >= 8) {
        std::memcpy(&result, p + 4, sizeof result);
        path.assign(p + 8, strnlen(p + 8, static_cast<size_t>(count) - 8));
    }
    char enc[DIAG_PATH_MAX], answer[256];
    // The path is stored unencoded, because on_download_diagnosis compares it with the decoded
    // request. Only the copy in the answer is URL-encoded.
    if (result < 0 || path.empty() || path.size() >= DIAG_PATH_MAX || maint_has_control(path.c_str()) ||
        qv_write_file_atomic(qv_path(qvpath::kDiagnosticState).c_str(), path.data(), path.size(), 0600) != 0 ||
        get_url_encode(path.c_str(), enc, sizeof enc) < 0) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "Failed");
    } else {
        qv_format(answer, sizeof answer, "OK/%s\r\n", enc);
        cgi_writeback_webserver(CGI_ANSWER_TEXT, answer);
    }
    // Also reported after "Failed": the request has been answered, and a wait that ran out would
    // make on_export_diagnosis write a second answer.
    cgi_callback_done(1);
}

// Streams the package named by the last export. Any mismatch or open failure returns without an
// answer and leaves the state file in place.
void on_download_diagnosis(char *data)
{
    if (!data || !data[0])
        return;
    char text[256];
    qv_copy_text(text, data);
    get_url_decode(text);
    std::string state = qv_path(qvpath::kDiagnosticState), kept;
    // The whole decoded text must equal the kept path, so no other file can be named, not even one
    // in the same directory.
    if (qv_read_file(state.c_str(), &kept) != 0 || kept.empty() || kept != text)
        return;
    std::string real = qv_path(text);
    int fd = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0)
        return;
    // Checked on the open descriptor and not by name, so the file tested is the one that is sent.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    const char *base = std::strrchr(text, '/');
    // The part after the last slash becomes the download name: "/tmp/a.bin" is sent as "a.bin".
    // Package and state file are removed even if sending stops halfway, so a new export is needed
    // before another download.
    if (sys_stream_download(fd, base ? base + 1 : text) != 0)
        CGI_LOG("diagnostic package of %d bytes not sent in full", static_cast<int>(st.st_size));
    ::close(fd);
    ::unlink(real.c_str());
    ::unlink(state.c_str());
}
