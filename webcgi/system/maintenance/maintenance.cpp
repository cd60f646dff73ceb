// Maintenance: restart and its state, factory restore, configuration export, download and
// import, system information and identity.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/paths.h"
#include "common/spawn.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_motion.h"
#include "platform/qvdb/qvdb_network.h"
#include "platform/qvdb/qvdb_system.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/system/system.h"
#include "webcgi/system/maintenance/maint_handlers.h"
#include "webcgi/network/config_change.h"
#include "webcgi/status/file_download.h"

namespace {

// A profile larger than this is not one the tool wrote.
constexpr off_t kImportMax = 16 * 1024 * 1024;

// Reads at most max bytes of a small file (never through a link); -1 when it cannot be read.
int read_small(const char *device_path, std::string *out, size_t max)
{
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    int fd = ::open(qv_path(device_path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    out->assign(max, '\0');
    ssize_t n = ::read(fd, out->data(), max);
    ::close(fd);
    if (n < 0)
        return -1;
    // The string is first cut to the bytes read, then at the first zero byte, so that size() and
    // c_str() describe the same text for the path checks that follow.
    out->resize(static_cast<size_t>(n));
    out->resize(std::strlen(out->c_str()));
    return 0;
}

// A file name the download may stream: [A-Za-z0-9._-], not starting with ".".
bool plain_name(const std::string &name)
{
    // Refusing a leading dot also rules out "." and "..", and an empty name is caught before
    // name[0] is looked at.
    if (name.empty() || name[0] == '.' || name.size() > 255)
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// The part of a device path after "/tmp/" when the path names something directly in /tmp.
bool directly_in_tmp(const std::string &path, std::string *name)
{
    // The slash belongs to the prefix, so a sibling whose name merely starts the same way does not
    // match. With "/tmp/", the path "/tmp/a.cfg" yields "a.cfg", while "/tmp/sub/a.cfg" leaves a
    // slash in the name and fails.
    std::string prefix = std::string(qvpath::kTmpDir) + "/";
    if (path.compare(0, prefix.size(), prefix) != 0)
        return false;
    *name = path.substr(prefix.size());
    return !name->empty() && name->find('/') == std::string::npos && *name != "." && *name != "..";
}

void send_restart(void)
{
    // The log entry is sent ahead of the reboot request, while the system is still running.
    cgi_send_op_log(on_system_ipc_callback, OP_LOG_SUB_RESTART, OP_LOG_PARAM_SYSTEM, -1);
    cgi_core_notify(on_system_ipc_callback, REQ_SYSTEM_REBOOT, nullptr, 0);
}

} // namespace

void on_restart_device(char *)
{
    send_restart();
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

// Sets a zero interval or email_interval in motion row 0 to 20 and leaves other values alone. It
// runs on each restart-state poll, so it has to be harmless when repeated: after one successful
// repair, neither word is zero and nothing more is written.
void repair_motion_defaults(void)
{
    motion_info m{};
    // Without this return a failed read would leave the zeroed struct looking like a row in need
    // of repair, and the write below would replace the stored settings with it.
    if (read_motion(qvpath::kDatabase, &m, 0) != 0)
        return;
    bool changed = false;
    for (int32_t *w : {&m.interval, &m.email_interval})
        if (*w == 0) {
            *w = 20;
            changed = true;
        }
    // Written only when a word changed: every poll would otherwise rewrite the row.
    if (changed)
        write_motion(qvpath::kDatabase, &m);
}

void on_get_restart_state(char *)
{
    repair_motion_defaults();
    // Up means that the kCoreRunning file can be read; its content is not examined.
    bool up = ::access(qv_path(qvpath::kCoreRunning).c_str(), R_OK) == 0;
    cgi_writeback_webserver(CGI_ANSWER_TEXT, up ? "OK" : "NO OK");
}

void on_restore_device(char *data)
{
    JsonPtr obj = cgi_web_object(data);
    // The struct starts zeroed, so a key the optional reads leave alone goes out as 0. A nonzero
    // result from either read ends the request before anything reaches the core.
    factory_restore_req req{};
    if (!obj || cgi_json_opt_int(obj.get(), "keepIp", &req.keep_ip) ||
        cgi_json_opt_int(obj.get(), "keepUser", &req.keep_user))
        return;
    // The page is answered before the first notification because this sequence ends in a reboot.
    // The reboot request stays last, behind the restore requests and the log entry.
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
    cgi_core_notify(on_system_ipc_callback, REQ_FACTORY_RESTORE, &req, sizeof req);
    cgi_core_notify(on_system_ipc_callback, REQ_FACTORY_RESTORE_DONE, nullptr, 0);
    cgi_send_op_log(on_system_ipc_callback, OP_LOG_SUB_RESTORE, OP_LOG_PARAM_SYSTEM, -1);
    cgi_core_notify(on_system_ipc_callback, REQ_SYSTEM_REBOOT, nullptr, 0);
}

// ---- Configuration export, download, import ----

void on_export_config(char *)
{
    const char *argv[] = {qvpath::kProfileTool, "-e", qvpath::kTmpDir, nullptr};
    // The profile holds every setting: the tool's files are the owner's alone.
    mode_t old = ::umask(077);
    // The tool inherits the file mask, which belongs to the whole process, so the old mask is put
    // back straight after the run and before either outcome is handled.
    int rc = qv_run(argv);
    ::umask(old);
    if (rc != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    std::string path;
    // Stays a plain "OK" when the tool's name file cannot be read or its text has no slash.
    std::string answer = "OK";
    size_t slash;
    // Only the last path component is given to the page: "/tmp/a.cfg" becomes "OK filename=a.cfg".
    // The variable slash is set only if the read succeeded, which the && order guarantees before
    // it is used.
    if (read_small(qvpath::kExportDownFile, &path, 255) == 0 && (slash = path.rfind('/')) != std::string::npos)
        answer = "OK filename=" + path.substr(slash + 1) + "\r\n";
    cgi_send_op_log(on_system_ipc_callback, OP_LOG_SUB_EXPORT, OP_LOG_PARAM_SYSTEM, -1);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, answer.c_str());
}

void on_download_config(char *)
{
    std::string path;
    if (read_small(qvpath::kExportDownFile, &path, 1167) != 0)
        return;
    // Keeps the first line only. Without a line break strcspn returns the full length and the path
    // is unchanged.
    path.resize(std::strcspn(path.c_str(), "\r\n"));
    std::string name;
    // Only a file the export left directly in /tmp, never a link or another folder's file.
    if (!directly_in_tmp(path, &name) || !plain_name(name))
        return;
    std::string real = qv_path(path.c_str());
    // lstat looks at the entry itself, so links, folders and devices are turned away. A FIFO is
    // too, and opening one for reading could block until a writer came.
    struct stat st;
    if (::lstat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    int fd = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // The file is removed after streaming whatever the outcome, so another download needs a new
    // export.
    sys_stream_download(fd, name.c_str());
    ::close(fd);
    ::unlink(real.c_str());
}

namespace {

// The stored upload's name when the text the front end passed names one the import may
// hand to the tool: a file directly in /tmp (the front end stores uploads there and passes
// the real path), no "..", none of '"', '$', '`', '\\' nor a control character, a regular
// non-empty file under the size bound.
bool import_upload_name(const std::string &text, std::string *name)
{
    // The prefix is the mapped directory because the front end passes a real path; directly_in_tmp
    // compares device paths instead.
    std::string dir = qv_path(qvpath::kTmpDir) + "/";
    // Two dots in a row are refused anywhere in the text, so a name such as "a..b" fails as well.
    if (text.compare(0, dir.size(), dir) != 0 || text.find("..") != std::string::npos)
        return false;
    *name = text.substr(dir.size());
    if (name->empty() || name->find('/') != std::string::npos)
        return false;
    // Bytes are taken as unsigned, so those from 0x80 up, as in UTF-8 names, pass this test.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f || c == '"' || c == '$' || c == '`' || c == '\\')
            return false;
    struct stat st;
    // Both bounds are exclusive: an empty file fails, and so does one of exactly 16 MiB.
    return ::lstat(text.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < kImportMax;
}

} // namespace

void on_import_config(char *data)
{
    if (!data)
        return;
    // The front end passes the stored upload's path and the query as "path & query".
    std::string real = data;
    // Cuts at the first separator, so "/tmp/up1 & x=1" becomes "/tmp/up1". Without a separator the
    // whole text is the path.
    size_t amp = real.find(" & ");
    if (amp != std::string::npos)
        real.resize(amp);
    std::string name;
    // A refused text is not unlinked, since it may name something other than a stored upload. Past
    // this check each path out of the handler removes the upload.
    if (!import_upload_name(real, &name)) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    // The tool writes the running configuration: a copy taken first is put back whole
    // when the tool fails, so a half-applied profile never stays.
    if (qvdb_snapshot_save(qvpath::kDatabase, qvpath::kImportSnapshot) != 0) {
        ::unlink(real.c_str());
        // The tool has not run yet, so the configuration is unchanged here.
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    // The tool is given the device form of the path, rebuilt from the checked name, while the
    // unlink calls use the mapped one.
    std::string device = std::string(qvpath::kTmpDir) + "/" + name;
    const char *argv[] = {qvpath::kProfileTool, "-i", device.c_str(), nullptr};
    int rc = qv_run(argv);
    ::unlink(real.c_str());
    // Any nonzero status counts as failure and puts the copy back, even if the tool had already
    // written part of the profile.
    if (rc != 0) {
        if (qvdb_snapshot_restore(qvpath::kDatabase, qvpath::kImportSnapshot) != 0)
            CGI_LOG("import failed and the snapshot could not be put back: %s", qvdb_last_error());
        ::unlink(qv_path(qvpath::kImportSnapshot).c_str());
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    ::unlink(qv_path(qvpath::kImportSnapshot).c_str());
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
    cgi_send_op_log(on_system_ipc_callback, OP_LOG_SUB_IMPORT, OP_LOG_PARAM_SYSTEM, -1);
}

// ---- System information ----

int uptime_shorten(char *text)
{
    // Shortens uptime output in place by cutting it ahead of the user count or, failing that,
    // ahead of the first letter l. Returns 0 after a cut; on -1 a non-null text is left as it was.
    if (!text)
        return -1;
    // Stepping back five bytes drops the count and its separator: in "up 2:03,  2 users" the fifth
    // byte before "users" is the comma, which leaves "up 2:03". The distance test keeps the index
    // from going below zero.
    const char *users = std::strstr(text, "users");
    if (users && users - text >= 5) {
        text[users - text - 5] = '\0';
        return 0;
    }
    const char *l = std::strchr(text, 'l');
    if (l && l - text >= 2) {
        text[l - text - 2] = '\0';
        return 0;
    }
    return -1;
}

int read_uptime_text(char *buffer, int size)
{
    if (!buffer || size < 1)
        return -1;
    // Emptied first, so a caller that ignores the result still holds a valid string when the tool
    // cannot be run.
    buffer[0] = '\0';
    const char *argv[] = {qvpath::kUptimeTool, nullptr};
    std::string out;
    // One byte of the buffer is held back for the terminator, so with a size of 1 nothing is
    // captured.
    if (qv_run_capture(argv, &out, static_cast<size_t>(size - 1)) < 0)
        return -1;
    qv_copy_text(buffer, static_cast<size_t>(size), out.c_str());
    return uptime_shorten(buffer);
}

void on_get_system_info(char *)
{
    cgi_core_call(on_system_ipc_callback, REQ_DEVICE_INFO, nullptr, 0, CGI_ANSWER_JSON);
}

void on_get_system_info_cb(int count, const void *payload)
{
    // Combines the core's device_info record with parameters from the database and the uptime
    // tool's text. The record is copied into d first, and without one nothing is built.
    device_info d;
    if (!cgi_first_record(count, payload, &d))
        return;
    const char *db = qvpath::kDatabase;
    char plugin[32], mplugin[32], company[64], uptime[64];
    get_param_value(db, "plugin_version", plugin, sizeof plugin, "1.0");
    get_param_value(db, "mplugin_version", mplugin, sizeof mplugin, "1.0");
    get_param_value(db, "company", company, sizeof company, "Corvane");
    // The result can be ignored: the buffer is terminated on failure too, and the page then gets
    // whatever text it holds.
    read_uptime_text(uptime, sizeof uptime);
    JsonPtr o(json_object_new_object());
    json_object *j = o.get();
    cgi_put_str(j, "hostName", "");
    cgi_put_text(j, "deviceName", d.device_name);
    cgi_put_int(j, "deviceId", d.device_id);
    // The page reads some values under two keys: product repeats deviceName, and sncode below
    // repeats sn. Change both of a pair together.
    cgi_put_text(j, "product", d.device_name);
    cgi_put_text(j, "hwver", d.hwver);
    cgi_put_text(j, "software", d.software);
    cgi_put_int(j, "oemversion", d.oem_version);
    cgi_put_text(j, "sn", d.sn);
    cgi_put_text(j, "prefix", d.prefix);
    cgi_put_str(j, "pluginVersion", plugin);
    cgi_put_str(j, "mpluginVersion", mplugin);
    cgi_put_text(j, "macAddress", d.mac);
    cgi_put_int(j, "qvddns", d.qvddns);
    cgi_put_str(j, "uptime", uptime);
    cgi_put_text(j, "sncode", d.sn);
    json_object *res = json_object_new_object();
    cgi_put_int(res, "displayNum", d.displays);
    cgi_put_int(res, "maxAudioOut", d.audio_out);
    cgi_put_int(res, "maxNetworkLan", d.network_ports);
    cgi_put_int(res, "maxSensor", d.sensors);
    cgi_put_int(res, "maxAlarm", d.alarms);
    cgi_put_int(res, "maxCameras", d.cameras);
    cgi_put_int(res, "masRs485", d.rs485);
    // Adding res hands its reference to j, which then frees it. If either allocation failed, res
    // is released by hand; json_object_put accepts null.
    if (j && res)
        json_object_object_add(j, "resource", res);
    else
        json_object_put(res);
    cgi_put_int(j, "qvfsDbup", get_param_int(db, "qvfs_dbup", 0));
    cgi_put_int(j, "transProtocol", get_param_int(db, "transport_protocol", 0));
    cgi_put_int(j, "streamInfo", get_param_int(db, "stream_information", 0));
    cgi_put_int(j, "oemonlineupdate", get_param_int(db, "oemupdateonline", 0));
    cgi_put_str(j, "company", company);
    cgi_put_int(j, "isSupportTalk", d.talk);
    cgi_answer_json_done(j, 1);
}

// ---- Identity ----

namespace {

// host is borrowed: it points at the array in on_set_system_info, which outlives the transaction
// call.
struct identity_change {
    const char *host;
    int32_t device_id;
};

// Runs inside qvdb_transaction, so the host name and the device number are meant to be stored
// together. A nonzero return reports failure to the caller.
int store_identity(void *p)
{
    auto *c = static_cast<identity_change *>(p);
    // The row is read before it is written, so that the network settings other than the host name
    // keep their values.
    network_info n{};
    if (read_network(qvpath::kDatabase, &n) != 0)
        return -1;
    qv_copy_text(n.hostName, sizeof n.hostName, c->host);
    if (write_network(qvpath::kDatabase, &n) != 0)
        return -1;
    return set_param_int(qvpath::kDatabase, "deviceid", c->device_id);
}

} // namespace

int check_system_info(json_object *obj)
{
    static const cgi_key_rule rules[] = {
        {"hostName", CGI_KEY_TEXT, 0, 0},
        {"deviceId", CGI_KEY_INT, 1, 255},
    };
    if (cgi_check_keys(obj, rules) != 0)
        return -1;
    char host[128];
    cgi_web_get_text(obj, "hostName", host);
    // An empty name is refused here, before maint_host_name_ok is asked.
    return host[0] && maint_host_name_ok(host) ? 0 : -1;
}


void on_set_system_info(char *data)
{
    JsonPtr obj = cgi_web_json(data, check_system_info);
    if (!obj)
        return;
    // The same array size as in check_system_info, so the text stored is the text that was
    // checked.
    char host[128];
    cgi_web_get_text(obj.get(), "hostName", host);
    identity_change c{host, static_cast<int32_t>(qv_json_get_int(obj.get(), "deviceId"))};
    if (qvdb_transaction(qvpath::kDatabase, store_identity, &c) != 0) {
        CGI_LOG("identity not stored: %s", qvdb_last_error());
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    // The core is told only after the transaction succeeded, so it is not notified of values that
    // were never stored.
    cgi_core_notify(on_system_ipc_callback, REQ_DEVICE_ID_SET, &c.device_id, sizeof c.device_id);
    cgi_core_notify_config_change(on_system_ipc_callback, kConfigHostname);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}
