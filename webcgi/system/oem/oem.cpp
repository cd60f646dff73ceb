// OEM package installation ("/oem"), its undoing, its users ("/6074"), the download stub
// ("/dw.cgi") and camera address assignment ("/ipc").

#include "webcgi/system/oem/oem.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/fileio.h"
#include "common/paths.h"
#include "platform/cipher/cipher.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_camera.h"
#include "platform/qvdb/qvdb_system.h"
#include "platform/qvstd/qvstd_base64.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/system/system_maint.h"
#include "webcgi/system/oem/oem_archive.h"

// Longest key in characters; on_upload_oem adds one byte for the terminator.
#define OEM_KEY_MAX 32
#define OEM_UPLOAD_MAX (32u << 20)

namespace {

// Creates an empty marker file; never follows a link planted under its name.
void touch_marker(const char *device_path)
{
    // There is no O_TRUNC, so a marker that already exists keeps its content. Failure is silent.
    int fd = ::open(qv_path(device_path).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// The upload as plain archive bytes: base64-decoded and decrypted in memory. Empty on any
// failure (too large, unreadable, not base64, wrong key).
std::vector<unsigned char> oem_open_package(const char *path, const char *key)
{
    std::vector<unsigned char> plain;
    int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return plain;
    struct stat st;
    std::string text;
    // Type and size come from the open descriptor, so they describe the very file that is read.
    // The upper bound of 32 MiB is inclusive and is checked before memory is reserved.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<uint64_t>(st.st_size) <= OEM_UPLOAD_MAX) {
        text.resize(static_cast<size_t>(st.st_size));
        // A short read counts as failure, so a partial package is never decoded.
        if (qv_read_full(fd, text.data(), text.size()) != static_cast<long>(text.size()))
            text.clear();
    }
    ::close(fd);
    if (text.empty())
        return plain;
    // Base64 text is longer than the bytes it stands for, so a buffer of the text's own size is
    // enough.
    std::vector<unsigned char> sealed(text.size());
    long n = qv_base64_decode(text.data(), reinterpret_cast<char *>(sealed.data()), sealed.size(), text.size());
    if (n <= 0)
        return plain;
    plain.resize(static_cast<size_t>(n));
    int len = aesDecryWeb(sealed.data(), key, plain.data(), static_cast<int>(n));
    // A zero or negative length turns into an empty vector, the one failure sign the caller tests.
    plain.resize(len > 0 ? static_cast<size_t>(len) : 0);
    return plain;
}

// Copies a backup file over an installed one when the backup is present.
void restore_backup(const char *backup, const char *installed)
{
    // With no readable backup the installed file stays untouched.
    std::string data;
    if (qv_read_file(qv_path(backup).c_str(), &data) == 0)
        qv_write_file_atomic(qv_path(installed).c_str(), data.data(), data.size());
}

struct ip_batch {
    in_addr start;
    int num, fre, limit;
};

// Channel k gets address number k / fre; only the last octet counts up, wrapping at 256.
int write_ip_batch(void *p)
{
    const auto *b = static_cast<const ip_batch *>(p);
    // s_addr is held in network byte order, so o[0] is the first octet on any host.
    const unsigned char *o = reinterpret_cast<const unsigned char *>(&b->start.s_addr);
    int k = 0;
    for (int i = 0; i < b->num && k < b->limit; i++) {
        char text[16];
        // The mask wraps the last octet without a carry: starting at 254, four addresses end in
        // 254, 255, 0 and 1. The longest text is 15 characters, which fills the array with its
        // terminator.
        qv_format(text, sizeof text, "%u.%u.%u.%u", o[0], o[1], o[2], (o[3] + i) & 0xff);
        // With num 3, fre 2 and limit 5, channels 0 and 1 share the first address, 2 and 3 the
        // second, and channel 4 alone gets the third because the limit stops the loop.
        for (int j = 0; j < b->fre && k < b->limit; j++, k++)
            if (write_camera_ip(qvpath::kDatabase, k, text) != 0)
                return -1;
    }
    return 0;
}

} // namespace

void on_upload_oem(char *data)
{
    if (!data || !data[0]) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "ERROR");
        return;
    }
    const char *sep = std::strstr(data, " & ");
    // The upload path is everything before the first " & ", or the whole text without one.
    std::string upload(data, sep ? static_cast<size_t>(sep - data) : std::strlen(data));
    // The key ends at "&" or the end and only ever reaches the cipher call.
    char key[OEM_KEY_MAX + 1];
    const char *aes = std::strstr(data, "aes=");
    if (!aes || upload.empty()) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "ERROR");
        return;
    }
    lang_query_value(aes, "aes=", key, sizeof key);
    std::vector<unsigned char> plain = oem_open_package(upload.c_str(), key);
    // Wiped before the result is examined, so both outcomes are covered. Unlike a plain memset,
    // explicit_bzero is not optimised away.
    explicit_bzero(key, sizeof key);
    // The test for empty comes first, so a package that failed to open is never unpacked.
    if (plain.empty() ||
        oem_unpack_memory(plain.data(), plain.size(), qv_path(qvpath::kOemDir).c_str(), kOemPackageLimits) != 0) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "ERROR");
        return;
    }
    ::unlink(upload.c_str());
    // Set only after the unpacking succeeded.
    touch_marker(qvpath::kOemUploadMarker);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

int oem_clean(void)
{
    // The reset is recorded first: an OEM area removed while the database still names its
    // customisation would leave the recorder between the two.
    if (set_param_int(qvpath::kDatabase, "oem_type", 0) != 0)
        return -1;
    // The backups live in the OEM area that is emptied further down, so both files must be put
    // back before that loop runs.
    char from[64], to[64];
    qv_format(from, sizeof from, "%s/%s", qvpath::kOemDir, "logo.jpg_bk");
    qv_format(to, sizeof to, "%s/%s", qvpath::kAppBinDir, "logo.jpg");
    restore_backup(from, to);
    qv_format(from, sizeof from, "%s/%s", qvpath::kOemDir, "gui.rcc_bk");
    qv_format(to, sizeof to, "%s/%s", qvpath::kAppBinDir, "gui.rcc");
    restore_backup(from, to);

    // As "rm /mnt/nand2/*": every entry not beginning with "." but folders; links
    // themselves, never what they point at.
    std::string area = qv_path(qvpath::kOemDir);
    if (DIR *d = ::opendir(area.c_str())) {
        int dfd = ::dirfd(d);
        while (dirent *e = ::readdir(d)) {
            struct stat st;
            // fstatat works relative to the open folder and does not follow links, so a link to a
            // folder is not taken for a folder and is itself removed.
            if (e->d_name[0] == '.' || ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                S_ISDIR(st.st_mode))
                continue;
            ::unlinkat(dfd, e->d_name, 0);
        }
        ::closedir(d);
    }
    // The result is kept for the return value only: the markers are still written and synced when
    // the web archive cannot be unpacked.
    int rc = oem_unpack_file(qv_path(qvpath::kWebArchive).c_str(), qv_path(qvpath::kWebDir).c_str(),
                             kWebArchiveLimits);
    char marker[64];
    for (const char *name : {"eraseip", "eraseuser"}) {
        qv_format(marker, sizeof marker, "%s/%s", qvpath::kAppDir, name);
        touch_marker(marker);
    }
    qv_format(marker, sizeof marker, "%s/%s", qvpath::kAppDir, "eraseall");
    touch_marker(marker);
    ::sync();
    return rc;
}

void on_get_oem_user_list(char *)
{
    // The nothrow form gives null instead of an exception, which the next test relies on. The
    // trailing parentheses zero the rows.
    std::unique_ptr<user_info[]> rows(new (std::nothrow) user_info[QV_MAX_USERS]());
    int count = 0;
    if (!rows || read_users_oem(qvpath::kOemDatabase, rows.get(), &count) != 0)
        return;
    JsonPtr list(json_object_new_array());
    for (int i = 0; list && i < count; i++) {
        const user_info &u = rows[i];
        // Disabled accounts are left out, so the list can be shorter than count.
        if (u.enable == 0)
            continue;
        json_object *o = json_object_new_object();
        if (!o)
            break;
        cgi_put_int(o, "id", u.id);
        cgi_put_int(o, "enable", u.enable);
        cgi_put_text(o, "name", u.name);
        cgi_put_str(o, "password", "");
        cgi_put_int(o, "type", u.type);
        cgi_put_int(o, "permission", u.permission);
        cgi_put_int(o, "remotePermission", u.remote_permission);
        // The array takes over the reference to o, so it is not released here.
        json_object_array_add(list.get(), o);
    }
    cgi_answer_json(list.get());
}

void on_download_stub(char *) { cgi_writeback_webserver(CGI_ANSWER_TEXT, "NG download"); }

void on_set_camera_ip_batch(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    json_object *o = req.get();
    static const cgi_key_rule rules[] = {
        {"startip", CGI_KEY_TEXT, 0, 0},
        {"chnNum", CGI_KEY_INT, 1, INT32_MAX},
        {"chnFre", CGI_KEY_INT, 1, INT32_MAX},
    };
    in_addr start;
    const char *ip = qv_json_get_string(o, "startip");
    // The keys are checked first. inet_pton returns 1 only for a complete dotted IPv4 address, and
    // start is not used otherwise.
    if (cgi_check_keys(o, rules) != 0 || std::strlen(ip) > 31 || inet_pton(AF_INET, ip, &start) != 1)
        return;
    int num = qv_json_get_int(o, "chnNum"), fre = qv_json_get_int(o, "chnFre");
    int limit = get_param_int(qvpath::kDatabase, "max_cameras", 32);
    // Clamps the stored limit to 0..QV_CAMERA_CHANNELS: -5 becomes 0. With a limit of 0 the batch
    // writes nothing and still succeeds.
    if (limit < 0 || limit > QV_CAMERA_CHANNELS)
        limit = limit < 0 ? 0 : QV_CAMERA_CHANNELS;
    ip_batch batch{start, num, fre, limit};
    // The channels are written in one transaction, so a failure partway is reported as an error
    // for the whole batch.
    if (qvdb_transaction(qvpath::kDatabase, write_ip_batch, &batch) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}
