// Alarm audio files ("/6320" to "/6325"): the core service owns the files and their rows;
// this side prepares an uploaded WAV file under "/tmp" and passes names in base64url form.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/paths.h"
#include "platform/qvdb/qvdb_rows.h"
#include "platform/qvstd/qvstd_base64.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/system/system.h"
#include "webcgi/system/system_maint.h"
#include "webcgi/system/system_records.h"

#define REQ_AUDIO_FILE_LIST 4012
#define REQ_AUDIO_FILE_ADD 4013
#define REQ_AUDIO_FILE_DEL 4014
#define REQ_AUDIO_FILE_EDIT 4015
#define REQ_AUDIO_FILE_ACTION 4016
#define AUDIO_NAME_FIELD 128
// Number of low bits in idMask of which at least one must be set for a delete.
#define AUDIO_FILES 10
#define OP_LOG_AUDIO_FILE 925

namespace {

// Moves from to to, never over a file that is there.
int rename_noreplace(const char *from, const char *to)
{
    // RENAME_NOREPLACE makes the kernel test and rename in one step: an existing target fails with
    // EEXIST, with no gap in which another process could create it.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

void audio_op_log(void) { cgi_send_op_log(on_system_ipc_callback, OP_LOG_SUB_USER, OP_LOG_AUDIO_FILE, -1); }

// A waited request whose decoder answers {"status": n}; the op-log record only once answered.
void audio_call(int code, const void *payload, int len, bool logged)
{
    if (cgi_core_call(on_system_ipc_callback, code, payload, len, CGI_ANSWER_JSON) != 0 && logged)
        audio_op_log();
}

} // namespace

// Only sends the request and waits; on_get_audio_file_list_cb builds the list.
void on_get_audio_file_list(char *)
{
    cgi_core_call(on_system_ipc_callback, REQ_AUDIO_FILE_LIST, nullptr, 0, CGI_ANSWER_JSON);
}

void on_get_audio_file_list_cb(int count, const void *payload)
{
    // Returns without cgi_callback_done, so an answer with no records does not complete the
    // request.
    if (count <= 0 || !payload)
        return;
    JsonPtr obj(json_object_new_object());
    json_object *list = json_object_new_array();
    for (int i = 0; list && i < count; i++) {
        audio_file_item rec;
        cgi_record_at(payload, i, &rec);
        // Rows with any other enable value are left out of the answer, so it can hold fewer
        // entries than count.
        if (rec.enable != 1)
            continue;
        json_object *o = json_object_new_object();
        if (!o)
            break;
        cgi_put_int(o, "id", rec.id);
        cgi_put_int(o, "enable", rec.enable);
        char name[AUDIO_NAME_FIELD];
        // The stored name may fill its field without a NUL, hence strnlen.
        int n = base64DecodeUrl(name, sizeof name, rec.name, strnlen(rec.name, sizeof rec.name));
        // A name that fails to decode, does not fit or holds a NUL inside is left out: 5 decoded
        // bytes with a NUL at index 2 give strlen 2, not 5. The entry still goes out with its id
        // and enable.
        if (n >= 0 && n < AUDIO_NAME_FIELD && std::strlen(name) == static_cast<size_t>(n))
            cgi_put_str(o, "name", name);
        json_object_array_add(list, o);
    }
    if (obj && list)
        json_object_object_add(obj.get(), "audioFileList", list);
    else
        json_object_put(list);
    cgi_put_int(obj.get(), "status", 0);
    cgi_answer_json_done(obj.get(), 1);
}

// Renames an uploaded WAV file to the base64url form of its base name in the temporary directory
// and answers with that name, which on_add_audio_file expects back as uploadName.
void on_upload_audio_file(char *data)
{
    int result = 0;
    char stored[AUDIO_NAME_FIELD] = "";
    std::string path;
    if (data) {
        // Only the part before the first " & " is the path; without that separator the whole text
        // is.
        const char *sep = std::strstr(data, " & ");
        path.assign(data, sep ? static_cast<size_t>(sep - data) : std::strlen(data));
    }
    struct stat st;
    // lstat does not follow links, so a symbolic link is not a regular file and is refused.
    // Nothing is deleted in this case.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(path.c_str(), R_OK) != 0) {
        result = -1;
    } else if (!std::strstr(path.c_str(), ".wav") && !std::strstr(path.c_str(), ".WAV")) {
        int ret = ::unlink(path.c_str());
        CGI_LOG("pqa upload_audio_file ret:[%d], pData:[%s], name:[%s]", ret, path.c_str(), stored);
        result = -1;
    } else {
        const char *slash = std::strrchr(path.c_str(), '/');
        const char *base = slash ? slash + 1 : path.c_str();
        std::string to = qv_path(qvpath::kTmpDir) + "/";
        // "a1.wav" becomes "YTEud2F2". The base64url alphabet has no slash, so the result stays a
        // single path component. If a file of that name exists, the rename fails and the upload is
        // removed.
        if (base64EncodeUrl(stored, sizeof stored, base, std::strlen(base)) < 0 ||
            rename_noreplace(path.c_str(), (to + stored).c_str()) != 0) {
            result = -1;
            ::unlink(path.c_str());
        }
    }
    on_cgi_common_text_cb(0, result, stored);
}

// Takes the encoded uploadName and a plain name, renames the prepared file to the encoded form of
// name and passes that form to the core. Each failure gives the same error answer.
void on_add_audio_file(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    const char *upload = qv_json_get_string(req.get(), "uploadName");
    const char *name = qv_json_get_string(req.get(), "name");
    char decoded[AUDIO_NAME_FIELD], url[AUDIO_NAME_FIELD] = {};
    std::string tmp = qv_path(qvpath::kTmpDir) + "/";
    std::string from = tmp + upload;
    // uploadName is used in a path, so its characters and length (at most 122) are checked before
    // decoding. from is already built but is not used until this check has passed.
    int dn = maint_name_of(upload, "-_=") && std::strlen(upload) < AUDIO_NAME_FIELD - 5
                 ? base64DecodeUrl(decoded, sizeof decoded, upload, std::strlen(upload))
                 : -1;
    struct stat st;
    // The order matters: decoded is read only once dn shows a complete decode. If the new name
    // encodes to uploadName itself, the rename is skipped, because moving a file onto its own name
    // without replacing would fail.
    if (dn <= 0 || static_cast<size_t>(dn) >= sizeof decoded ||
        (!std::strstr(decoded, ".wav") && !std::strstr(decoded, ".WAV")) || ::lstat(from.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode) || base64EncodeUrl(url, sizeof url, name, std::strlen(name)) <= 0 ||
        (std::strcmp(url, upload) != 0 && rename_noreplace(from.c_str(), (tmp + url).c_str()) != 0)) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The full 128-byte field is sent; url was zeroed, so the bytes after the name are defined.
    audio_call(REQ_AUDIO_FILE_ADD, url, sizeof url, true);
}

void on_del_audio_file(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t mask = 0;
    json_object *v = req ? qv_json_get(req.get(), "idMask") : nullptr;
    // The low ten bits, 1023, must not all be clear: 5 passes with bits 0 and 2, while 1024 is
    // refused. The mask is then sent whole, higher bits included.
    if (!v || cgi_json_int_in(v, INT32_MIN, INT32_MAX, &mask) != 0 || (mask & ((1 << AUDIO_FILES) - 1)) == 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    audio_call(REQ_AUDIO_FILE_DEL, &mask, sizeof mask, true);
}

void on_edit_audio_file(char *data)
{
    JsonPtr req = cgi_web_json(data);
    audio_file_item item{};
    json_object *v = req ? qv_json_get(req.get(), "id") : nullptr;
    const char *name = req ? qv_json_get_string(req.get(), "name") : "";
    // Only a negative encode result is an error, so an empty name passes here, unlike in
    // on_add_audio_file. A body that does not parse leaves v null and fails first.
    if (!v || cgi_json_int_in(v, INT32_MIN, INT32_MAX, &item.id) != 0 ||
        base64EncodeUrl(item.name, sizeof item.name, name, std::strlen(name)) < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The edit request always sends the row as enabled, whatever the body says.
    item.enable = 1;
    audio_call(REQ_AUDIO_FILE_EDIT, &item, sizeof item, true);
}

void on_audio_file_action(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t id = 0;
    json_object *v = req ? qv_json_get(req.get(), "id") : nullptr;
    if (!v || cgi_json_int_in(v, INT32_MIN, INT32_MAX, &id) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // Unlike add, delete and edit, an action leaves no operation-log record.
    audio_call(REQ_AUDIO_FILE_ACTION, &id, sizeof id, false);
}
