// HTTPS certificates: creation through the core service, the request download, installing
// an uploaded certificate, deleting, and the HTTPS switch. Files are handled with system
// calls only; the key stays private to the owner.

#include <dirent.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/fileio.h"
#include "common/paths.h"
#include "common/spawn.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_status.h"
#include "platform/qvstd/qvstd_base64.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/network/network_records.h"
#include "webcgi/network/p2p_records.h"
#include "webcgi/network/network.h"
#include "webcgi/network/network_p2p.h"
#include "webcgi/status/file_download.h"

namespace {

const char *const kDb = qvpath::kDatabase;
const char kHttpsEnable[] = "httpsenable";
const char kCertName[] = "ssl_cert.pem";
const char kCertSaveName[] = "ssl_cert_save.pem";
const char kKeyName[] = "ssl_key.pem";
const char kReqName[] = "ssl_cert.csr";

std::string ssl_file(const char *name) { return qv_path(qvpath::kSslDir) + "/" + name; }
std::string req_file(void) { return qv_path(qvpath::kSslTmpDir) + "/" + kReqName; }

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Removes a tree without following links (the fixed working directory of the CA tool).
void remove_tree(int parent, const char *name)
{
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        DIR *d = ::fdopendir(fd);
        if (d) {
            while (dirent *e = ::readdir(d)) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                    continue;
                if (::unlinkat(::dirfd(d), e->d_name, 0) != 0)
                    remove_tree(::dirfd(d), e->d_name);
            }
            ::closedir(d);
        } else {
            ::close(fd);
        }
        ::unlinkat(parent, name, AT_REMOVEDIR);
    } else {
        ::unlinkat(parent, name, 0);
    }
}

void chmod_if_present(const std::string &path, mode_t mode)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        ::chmod(path.c_str(), mode);
}

// Copies src to dst through a new file beside dst: dst is replaced whole or not at all.
int copy_file(const std::string &src, const std::string &dst, unsigned mode)
{
    std::string data;
    if (qv_read_file(src.c_str(), &data) != 0)
        return -1;
    return qv_write_file_atomic(dst.c_str(), data.data(), data.size(), mode);
}

// One DER item at p: its tag, content and the byte after it. false when it runs past end.
bool der_item(const unsigned char *p, const unsigned char *end, unsigned char *tag, const unsigned char **content,
              const unsigned char **next)
{
    if (end - p < 2)
        return false;
    *tag = p[0];
    size_t len = p[1], head = 2;
    if (len & 0x80) {
        size_t n = len & 0x7f;
        if (n == 0 || n > 4 || static_cast<size_t>(end - p) < 2 + n)
            return false;
        len = 0;
        for (size_t i = 0; i < n; i++)
            len = len << 8 | p[2 + i];
        head += n;
    }
    if (static_cast<size_t>(end - p) - head < len)
        return false;
    *content = p + head;
    *next = p + head + len;
    return true;
}

// True when the file holds a PEM block whose DER has a certificate's outline: a sequence of
// the signed part (version or serial first), the algorithm and the signature bits, nothing
// after. The core service checks the certificate itself when it installs it.
bool holds_certificate(const std::string &path)
{
    static const char kBegin[] = "-----BEGIN CERTIFICATE-----", kEnd[] = "-----END CERTIFICATE-----";
    std::string text;
    if (qv_read_file(path.c_str(), &text) != 0)
        return false;
    size_t b = text.find(kBegin), e = b == std::string::npos ? b : text.find(kEnd, b);
    if (e == std::string::npos)
        return false;
    b += sizeof kBegin - 1;
    std::string der(e - b, '\0');
    long n = qv_base64_decode(text.data() + b, der.data(), der.size(), e - b);
    if (n <= 0)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(der.data()), *end = p + n;
    unsigned char tag, tbs_tag, alg_tag, sig_tag, first;
    const unsigned char *body, *next, *tbs, *alg, *sig, *tbs_next, *item;
    return der_item(p, end, &tag, &body, &next) && tag == 0x30 && next == end &&
           der_item(body, end, &tbs_tag, &tbs, &alg) && tbs_tag == 0x30 &&
           der_item(tbs, alg, &first, &item, &tbs_next) && (first == 0xa0 || first == 0x02) &&
           der_item(alg, end, &alg_tag, &item, &sig) && alg_tag == 0x30 &&
           der_item(sig, end, &sig_tag, &item, &next) && sig_tag == 0x03 && next == end;
}

// The stored upload's path: letters, digits, '/', '.', '_', '-' only, inside the upload
// folder, no "..".
bool upload_path_ok(const std::string &path)
{
    std::string dir = qv_path(qvpath::kTmpDir) + "/";
    if (path.compare(0, dir.size(), dir) != 0 || path.size() == dir.size() || path.find("..") != std::string::npos)
        return false;
    for (unsigned char c : path)
        if (!isalnum(c) && c != '/' && c != '.' && c != '_' && c != '-')
            return false;
    return true;
}

} // namespace

// Rebuilds the CA tool's working directory and sets the modes of what the folder holds.
void config_ssl_environment(void)
{
    std::string ssl = qv_path(qvpath::kSslDir);
    qv_mkdirs(ssl.c_str(), 0700);
    ::chmod(ssl.c_str(), 0700);
    chmod_if_present(qv_path(qvpath::kSslTmpDir), 0700);
    chmod_if_present(ssl_file(kKeyName), 0600);
    chmod_if_present(ssl_file(kCertName), 0644);
    chmod_if_present(ssl_file(kCertSaveName), 0644);
    int dfd = ::open(ssl.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    remove_tree(dfd, "demoCA");
    ::close(dfd);
    std::string ca = ssl + "/demoCA";
    ::mkdir(ca.c_str(), 0700);
    ::mkdir((ca + "/newcerts").c_str(), 0700);
    qv_write_file((ca + "/index.txt").c_str(), "", 0, 0600);
    qv_write_file((ca + "/serial").c_str(), "01\n", 3, 0600);
}

void on_create_https_cert(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    ssl_params p;
    std::memset(&p, 0, sizeof p);
    int32_t type = 0, validity = 0;
    if (cgi_json_opt_int(req.get(), "InstallType", &type) != 0 || cgi_json_opt_int(req.get(), "Validity", &validity) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    p.InstallType = type;
    if (type == 0) {
        p.Validity = validity;
        cgi_web_get_text(req.get(), "startTime", p.startTime);
        cgi_web_get_text(req.get(), "endTime", p.endTime);
    }
    cgi_web_get_text(req.get(), "Country", p.Country);
    cgi_web_get_text(req.get(), "CommonName", p.CommonName);
    cgi_web_get_text(req.get(), "Password", p.Password);
    cgi_web_get_text(req.get(), "Province", p.Province);
    cgi_web_get_text(req.get(), "Region", p.Region);
    cgi_web_get_text(req.get(), "Organization", p.Organization);
    cgi_web_get_text(req.get(), "Company", p.Company);
    cgi_web_get_text(req.get(), "Email", p.Email);
    config_ssl_environment();
    cgi_core_call(on_network_ipc_callback, REQ_CERT_CREATE, &p, static_cast<int>(sizeof p), CGI_ANSWER_TEXT);
    // The pass phrase leaves no copy behind.
    explicit_bzero(p.Password, sizeof p.Password);
}

void on_resp_create_cert(int, const void *)
{
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
    cgi_callback_done(1);
}

namespace {

// The answer keys of a row's details.
struct ssl_detail_keys {
    const char *country;
    const char *common_name;
    const char *email;
    const char *dates; // null: not answered
};

// Adds "checkfile" and, when the file is there, the row's details to obj; false when the
// file is missing.
bool put_ssl_details(json_object *obj, const std::string &file, ssl_row type, const ssl_detail_keys &keys)
{
    if (!exists(file)) {
        cgi_put_str(obj, "checkfile", "NOFILE");
        return false;
    }
    ssl_params p;
    std::memset(&p, 0, sizeof p);
    read_ssl_params(kDb, &p, type);
    cgi_put_str(obj, "checkfile", "OK");
    cgi_put_text(obj, keys.country, p.Country);
    cgi_put_text(obj, keys.common_name, p.CommonName);
    cgi_put_text(obj, keys.email, p.Email);
    if (keys.dates)
        cgi_put_text(obj, keys.dates, p.dates);
    return true;
}

} // namespace

void on_get_cert_info(char *)
{
    JsonPtr obj(json_object_new_object());
    if (!obj)
        return;
    cgi_put_int(obj.get(), "enable", get_param_int(kDb, kHttpsEnable, 0));
    // HTTPS cannot stay on without its certificate.
    if (!put_ssl_details(obj.get(), ssl_file(kCertName), ssl_row::certificate,
                         {"country", "common_name", "email", "dates"}))
        set_param_int(kDb, kHttpsEnable, 0);
    cgi_answer_json(obj.get());
}

void on_get_cert_req_info(char *)
{
    JsonPtr obj(json_object_new_object());
    if (!obj)
        return;
    put_ssl_details(obj.get(), req_file(), ssl_row::request, {"country_req", "common_name_req", "email_req", nullptr});
    cgi_answer_json(obj.get());
}

void on_download_cert_req(char *)
{
    std::string path = req_file();
    if (!exists(path)) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "NotFile");
        return;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    sys_stream_download(fd, kReqName);
    ::close(fd);
}

void on_delete_cert_req(char *)
{
    cgi_core_notify(on_network_ipc_callback, REQ_CERT_REQ_DELETE, nullptr, 0);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_install_cert(char *data)
{
    if (!data)
        return;
    std::string path = data;
    size_t amp = path.find(" & ");
    if (amp != std::string::npos)
        path.resize(amp);
    if (!upload_path_ok(path)) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    if (!holds_certificate(path)) {
        // Nothing is installed; the refused upload does not stay in the upload folder.
        ::unlink(path.c_str());
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    // The tool gets the upload's device path, as every program does.
    std::string device = std::string(qvpath::kTmpDir) + path.substr(qv_path(qvpath::kTmpDir).size());
    const char *const argv[] = {qvpath::kProfileTool, "-i", device.c_str(), nullptr};
    qv_run(argv);
    std::string cert = ssl_file(kCertName);
    if (exists(cert))
        copy_file(cert, ssl_file(kCertSaveName), 0644);
    // The upload lies on another file system: copy it beside the certificate, then rename.
    if (copy_file(path, cert, 0644) == 0)
        ::unlink(path.c_str());
    cgi_core_call(on_network_ipc_callback, REQ_CERT_INSTALL, nullptr, 0, CGI_ANSWER_TEXT);
}

void on_resp_install_cert(int count, const void *payload)
{
    int32_t v = 0;
    cgi_first_record(count, payload, &v);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, v == 1 ? "OK" : "Error");
    cgi_callback_done(1);
}

namespace {

// HTTPS off and the certificate's details blanked, together.
int store_cert_deleted(void *)
{
    ssl_params p;
    std::memset(&p, 0, sizeof p);
    qv_copy_text(p.Country, " ");
    qv_copy_text(p.CommonName, " ");
    qv_copy_text(p.Email, " ");
    qv_copy_text(p.dates, " ");
    return set_param_int(kDb, kHttpsEnable, 0) == 0 && write_ssl_params(kDb, &p) == 0 ? 0 : -1;
}

} // namespace

void on_delete_cert(char *)
{
    // Stored before the files go: HTTPS must never stay on without its certificate.
    if (qvdb_transaction(kDb, store_cert_deleted, nullptr) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    ::unlink(ssl_file(kCertName).c_str());
    // The request's name in the certificate folder itself, as the page has always removed.
    ::unlink(ssl_file(kReqName).c_str());
    cgi_core_notify(on_network_ipc_callback, REQ_CERT_DELETE, nullptr, 0);
    int32_t off = 0;
    cgi_core_notify(on_network_ipc_callback, REQ_HTTPS_ENABLE_SET, &off, static_cast<int>(sizeof off));
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_set_https_enable(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    int32_t enable = 0;
    if (cgi_json_opt_int(req.get(), kHttpsEnable, &enable) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    if (enable != 0 && !exists(ssl_file(kCertName))) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "NOFILE");
        return;
    }
    if (set_param_int(kDb, kHttpsEnable, enable) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_core_notify(on_network_ipc_callback, REQ_HTTPS_ENABLE_SET, &enable, static_cast<int>(sizeof enable));
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_get_https_enable(char *)
{
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "enable", get_param_int(kDb, kHttpsEnable, 0));
    cgi_answer_json(obj.get());
}
