#include "webcgi/frontend/upload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/text.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/cgi_log.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/multipart.h"
#include "webcgi/frontend/webres.h"

#define UPLOAD_DATA_SIZE 1088
#define UPLOAD_NAME_SIZE 128
#define UPLOAD_PARAM_SIZE 256
#define UPLOAD_EXT_MAX 32

int cgiIsRawUploadPath(void)
{
    return std::strcmp(cgiPathInfo, "/1010") == 0 || std::strcmp(cgiPathInfo, "/6082") == 0 ||
           std::strcmp(cgiPathInfo, "/2079") == 0;
}

int cgiGetQueryParam(const char *text, const char *key, char *out, int size)
{
    if (!text || !key || !out || !key[0] || size <= 0)
        return -1;
    const char *p = std::strstr(text, key);
    if (!p)
        return -1;
    p += std::strlen(key);
    qv_copy_text_len(out, static_cast<size_t>(size), p, std::strcspn(p, "&"));
    return 0;
}

static int name_byte_ok(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// The stored name lands in the shared upload folder and in "path & param" data strings, so
// it keeps only bytes that mean nothing to a shell, a URL or the handler's split.
static size_t clean_name(char *out, size_t size, const char *name)
{
    size_t n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p && n + 1 < size; ++p) {
        if (*p < 0x20 || *p == '/' || *p == '\\')
            continue;
        out[n++] = name_byte_ok(*p) ? static_cast<char>(*p) : '_';
    }
    out[n] = '\0';
    return n;
}

int cgiSanitizeFileName(char *out, unsigned size, const char *name)
{
    if (!out || !name || size == 0 || !name[0] || std::strlen(name) >= size || std::strstr(name, ".."))
        return -1;
    if (clean_name(out, size, name) == 0 || out[0] == '.') {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

// Moves from to to without ever replacing a file that is there.
static int move_noreplace(const char *from, const char *to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::link(from, to) != 0)
        return -1;
    ::unlink(from);
    return 0;
}

// Stored name when the client's one cannot be used: "upload_<seconds><ext>", or with
// "_<pid>" before the extension for the second try after a collision.
static void fallback_name(char *out, size_t size, const char *base, int with_pid)
{
    char ext[UPLOAD_EXT_MAX] = "";
    const char *dot = std::strrchr(base, '.');
    if (dot && std::strlen(dot) < UPLOAD_EXT_MAX)
        clean_name(ext, sizeof ext, dot);
    long now = static_cast<long>(time(nullptr));
    if (with_pid)
        qv_format(out, size, "upload_%ld_%ld%s", now, static_cast<long>(::getpid()), ext);
    else
        qv_format(out, size, "upload_%ld%s", now, ext);
}

// Moves the file of entry "file" to its stored name beside it and writes that path into
// out. -1 when no name could be used: the file stays under its temporary name.
static int store_upload(FormEntry *file, char *out, size_t size)
{
    // Only the base name counts, whichever separators the client's system uses.
    const char *base = file->file_name;
    for (const char *p = base; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    // A base name too long for the stored name is refused by the cleaner like any unusable
    // one, so its file still gets the fallback name.
    char stored[UPLOAD_NAME_SIZE];
    if (cgiSanitizeFileName(stored, sizeof stored, base) != 0)
        fallback_name(stored, sizeof stored, base, 0);
    const char *slash = std::strrchr(file->temp_file_name, '/');
    int dir_len = slash ? static_cast<int>(slash - file->temp_file_name + 1) : 0;
    // A cut path would name another file than the one handed to the handler.
    if (qv_format(out, size, "%.*s%s", dir_len, file->temp_file_name, stored) != 0)
        return -1;
    if (move_noreplace(file->temp_file_name, out) != 0) {
        // A file of that name is there (or the move failed): never replace it.
        fallback_name(stored, sizeof stored, base, 1);
        if (qv_format(out, size, "%.*s%s", dir_len, file->temp_file_name, stored) != 0 ||
            move_noreplace(file->temp_file_name, out) != 0)
            return -1;
    }
    // The file is the handler's now: the release step must not touch that name again.
    file->temp_file_name[0] = '\0';
    return 0;
}

void cgiDealUpload(void)
{
    char path[CGI_PATH_SIZE];
    qv_copy_text(path, cgiPathInfo);
    if (!path[0])
        return;
    const int raw = cgiIsRawUploadPath();

    FormEntry *file = nullptr;
    if (!raw) {
        // The whole client name counts: one too long for a buffer is still a usable name.
        if (cgiFormFileName("file", nullptr, 0) != cgiFormSuccess)
            return;
        file = cgiFindFormEntry("file");
        if (!file)
            return;
    }

    char data[UPLOAD_DATA_SIZE];
    if (raw) {
        qv_format(data, sizeof data, "%s & %s", "temp", cgiQueryString);
    } else if (std::strcmp(path, "/1019") == 0 || std::strcmp(path, "/oem") == 0) {
        qv_format(data, sizeof data, "%s & %s", file->temp_file_name, cgiQueryString);
    } else {
        if (store_upload(file, data, sizeof data) != 0) {
            CGI_LOG("upload of %s not stored (errno %d)", path, errno);
            return;
        }
        char param[UPLOAD_PARAM_SIZE];
        if (cgiGetQueryParam(cgiQueryString, "param:", param, sizeof param) == 0) {
            size_t n = std::strlen(data);
            qv_format(data + n, sizeof data - n, " & %s", param);
        }
    }
    DispatchWebReq(path, data);
}
