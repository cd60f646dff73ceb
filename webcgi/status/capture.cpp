// Packet capture: tcpdump started detached on an argument vector and bounded by
// tracewarden; stop and restart signal only the recorded process; the download packs the
// capture files into a tar archive (libarchive) and removes exactly what it packed.

#include "webcgi/status/capture.h"
#include "webcgi/status/capture_pid.h"
#include "webcgi/status/file_download.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/fileio.h"
#include "common/paths.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/network/net_platform.h"
#include "webcgi/status/netif_util.h"
#include "webcgi/status/status.h"

namespace {

// Starts, stops and hands out tcpdump captures for the web pages. The start handler checks its
// input, ends the earlier capture, deletes old capture files, launches tcpdump and records its
// pid; a later stop or start finds the process through that pid file. The download handler checks
// the requested path, gives the capture files a .pcap ending, packs them with capture_write_tar,
// streams the archive and then deletes it together with the packed names. File names link the
// steps: the prefix below, 14 digits of local time and the number tcpdump appends.
const char kCapturePrefix[] = "rvpcap-";
// Does not begin with the capture prefix, so names_in never lists the archive among the captures
// to pack.
const char kArchiveName[] = "packet.tar";

// An empty string passes, so callers that need text test the length or the first character
// themselves.
bool name_chars_ok(const char *s, const char *extra)
{
    for (; *s; s++) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (!isalnum(c) && !std::strchr(extra, c))
            return false;
    }
    return true;
}

bool under(const char *path, const char *dir)
{
    size_t n = std::strlen(dir);
    // The character after the prefix must end a path component; otherwise "/mnt/ab" would count as
    // lying under "/mnt/a".
    return std::strncmp(path, dir, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

bool has_parent_component(const char *path)
{
    for (const char *p = path; (p = std::strstr(p, "..")) != nullptr; p += 2) {
        // Two dots count only as a whole component: "/a/../b" is found, while "/a..b" and
        // "/a/.../b" are not.
        bool start = p == path || p[-1] == '/';
        bool end = p[2] == '\0' || p[2] == '/';
        if (start && end)
            return true;
    }
    return false;
}

bool nic_ok(const char *nic)
{
    size_t n = std::strlen(nic);
    // Seven characters is what fits the nic[8] buffer of on_start_packet_capture with its NUL.
    return n >= 1 && n <= 7 && name_chars_ok(nic, "._-");
}

bool ip_ok(const char *ip)
{
    unsigned char buf[16];
    // An empty address is valid and means that capture_filter adds no term for it.
    return ip[0] == '\0' || inet_pton(AF_INET, ip, buf) == 1 || inet_pton(AF_INET6, ip, buf) == 1;
}

bool port_ok(const char *port)
{
    if (port[0] == '\0')
        return true;
    size_t n = std::strlen(port);
    // At most five digits, so strtol cannot overflow and a sign or space cannot slip through; the
    // range test then refuses 0 and, for instance, 70000.
    if (n > 5 || std::strspn(port, "0123456789") != n)
        return false;
    long v = std::strtol(port, nullptr, 10);
    return v >= 1 && v <= 65535;
}

bool capture_name_ok(const char *name)
{
    size_t n = std::strlen(kCapturePrefix);
    // The length is compared as well as the digits, so nothing may follow the time, neither a
    // rotation number nor ".pcap".
    return std::strncmp(name, kCapturePrefix, n) == 0 && std::strlen(name) == n + 14 &&
           std::strspn(name + n, "0123456789") == 14;
}

// Stops the capture this module started, if it still runs; forgets it either way.
void stop_recorded_capture(void)
{
    pid_t pid = capture_recorded_pid();
    // The kernel may have given the pid to another process since tcpdump ended, so the name is
    // compared before the signal. The test for a positive pid matters too, because kill() treats 0
    // and negative values as process groups.
    if (pid > 0 && capture_process_is(pid, "tcpdump"))
        ::kill(pid, SIGTERM);
    ::unlink(qv_path(qvpath::kCapturePidFile).c_str());
}

// Starts argv[0] (a device path) in its own session with its standard streams on
// /dev/null and files private to the owner; does not wait. The pid, or -1.
pid_t start_detached(const char *const argv[])
{
    std::string prog = qv_path(argv[0]);
    // Checked before the fork, so a missing program returns -1 to the caller instead of a pid
    // whose process exits with 127 at once.
    if (::access(prog.c_str(), X_OK) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::umask(077);
        int fd = ::open("/dev/null", O_RDWR);
        if (fd >= 0) {
            ::dup2(fd, 0);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            // If standard streams were closed on entry, open() may return 0, 1 or 2 itself;
            // closing it then would undo the redirection.
            if (fd > 2)
                ::close(fd);
        }
        ::execv(prog.c_str(), const_cast<char *const *>(argv));
        ::_exit(127);
    }
    return pid;
}

int record_pid(pid_t pid)
{
    std::string path = qv_path(qvpath::kCapturePidFile);
    // Written under a second name and renamed, so a reader of the pid file finds either the old
    // pid or the complete new one.
    std::string tmp = path + ".new";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    char text[32];
    int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(pid));
    bool ok = ::write(fd, text, static_cast<size_t>(n)) == n;
    // close() stands first so that it also runs after a failed write, and its own error counts as
    // a failure.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return -1;
    }
    return 0;
}

// The names in dir (a real path) that begin with prefix and end with suffix, sorted.
std::vector<std::string> names_in(const std::string &dir, const char *prefix, const char *suffix)
{
    std::vector<std::string> out;
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return out;
    size_t pl = std::strlen(prefix), sl = std::strlen(suffix);
    while (dirent *e = ::readdir(d)) {
        std::string n = e->d_name;
        // The length test keeps prefix and suffix from overlapping in a short name. An empty
        // suffix matches each name that has the prefix.
        if (n.size() >= pl + sl && n.compare(0, pl, prefix) == 0 && n.compare(n.size() - sl, sl, suffix) == 0)
            out.push_back(n);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

void remove_old_captures(const std::string &dir)
{
    for (const std::string &n : names_in(dir, kCapturePrefix, "")) {
        std::string p = dir + "/" + n;
        struct stat st;
        // lstat() does not follow links, so a link or directory that carries the prefix is left in
        // place.
        if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(p.c_str());
    }
}

void answer_json_error(void) { cgi_error_to_webserver(CGI_ANSWER_JSON); }

} // namespace

int capture_dir_ok(const char *dir)
{
    // The character set admits no blanks or shell characters, and the ".." test keeps the prefix
    // comparisons below meaningful.
    if (!dir || dir[0] != '/' || !name_chars_ok(dir, "/._-") || has_parent_component(dir))
        return -1;
    // Only directories below the storage root qualify, not the root itself, and the two reserved
    // directories are excluded with all they contain.
    if (!under(dir, qvpath::kStorageRoot) || std::strcmp(dir, qvpath::kStorageRoot) == 0 ||
        under(dir, qvpath::kNandDir) || under(dir, qvpath::kOemDir))
        return -1;
    struct stat st;
    // lstat() refuses a final component that is a link, even one pointing to a directory.
    if (::lstat(qv_path(dir).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    return 0;
}

std::string capture_filter(const char *ipv4, const char *ipv6, const char *ip, const char *port)
{
    // In pcap filters "&&" and "||" have equal precedence and group from the left, so "host A ||
    // host B && host C && port 80" means ((A or B) and C) and port 80. The device's own addresses
    // must therefore stay in front.
    std::string f = std::string("host ") + ipv4;
    if (ipv6 && ipv6[0])
        f += std::string(" || host ") + ipv6;
    if (ip && ip[0])
        f += std::string(" && host ") + ip;
    if (port && port[0])
        f += std::string(" && port ") + port;
    return f;
}

namespace {

constexpr size_t kTarBlock = 512;
constexpr size_t kTarRecord = 20 * kTarBlock;  // what tar readers expect the archive to fill

// Octal field of width w: w-1 digits and a NUL. false when the value does not fit.
bool tar_octal(char *field, size_t w, uint64_t v)
{
    field[w - 1] = '\0';
    // Digits are filled from the right: 0644 in a field of 8 gives "0000644". Whatever remains of
    // v after w-1 digits did not fit.
    for (size_t i = w - 1; i-- > 0; v >>= 3)
        field[i] = static_cast<char>('0' + (v & 7));
    return v == 0;
}

// A ustar header of a regular file; false when the name or size does not fit.
bool tar_header(char (&h)[kTarBlock], const std::string &name, uint64_t size, time_t mtime)
{
    std::memset(h, 0, sizeof h);
    // A ustar name field has 100 bytes and needs no NUL when it is full.
    if (name.empty() || name.size() > 100)
        return false;
    std::memcpy(h, name.data(), name.size());
    bool ok = tar_octal(h + 100, 8, 0644) && tar_octal(h + 108, 8, 0) && tar_octal(h + 116, 8, 0) &&
              tar_octal(h + 124, 12, size) && tar_octal(h + 136, 12, mtime < 0 ? 0 : static_cast<uint64_t>(mtime));
    h[156] = '0';
    // The literal is split because "\000" would be read as a single octal escape, losing the two
    // version digits.
    std::memcpy(h + 257, "ustar\0" "00", 8);
    std::memset(h + 148, ' ', 8);  // the checksum counts its own field as spaces
    unsigned sum = 0;
    // Summed as unsigned bytes, because plain char may be signed and a byte above 127 would then
    // lower the sum.
    for (char c : h)
        sum += static_cast<unsigned char>(c);
    // Width 7 writes six digits and a NUL and leaves the last space in place. The sum is at most
    // 512 * 255 = 130560, which fits six octal digits.
    tar_octal(h + 148, 7, sum);
    return ok;
}

bool tar_zeros(int out, size_t n)
{
    static const char zeros[kTarBlock] = {};
    for (size_t k; n > 0; n -= k) {
        k = std::min(n, sizeof zeros);
        if (qv_write_all(out, zeros, k) != 0)
            return false;
    }
    return true;
}

// Copies the file's size bytes after its header, padded to a block. The size is the header's:
// a file that grows meanwhile is cut, one that shrinks fails.
bool tar_copy(int out, int in, uint64_t size, uint64_t *written)
{
    char buf[32 * 1024];
    for (uint64_t left = size; left > 0;) {
        long got = qv_read_full(in, buf, static_cast<size_t>(std::min<uint64_t>(left, sizeof buf)));
        if (got <= 0 || qv_write_all(out, buf, static_cast<size_t>(got)) != 0)
            return false;
        left -= static_cast<uint64_t>(got);
    }
    // 1000 bytes need 24 more to reach 1024. The outer remainder turns a pad of 512 into 0 when
    // the size is already a multiple of the block.
    size_t pad = static_cast<size_t>((kTarBlock - size % kTarBlock) % kTarBlock);
    *written += size + pad;
    return tar_zeros(out, pad);
}

} // namespace

int capture_write_tar(const char *path, const std::string &dir, const std::string *names, size_t n)
{
    // Never written through a link left at the archive's name.
    int out = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0)
        return -1;
    bool ok = true;
    uint64_t written = 0;
    for (size_t i = 0; ok && i < n; i++) {
        std::string file = dir + "/" + names[i];
        // Opened without following a link; only a regular file is packed.
        int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0)
                ::close(fd);
            // An entry that has vanished or is not a regular file is passed over without failing
            // the archive.
            continue;
        }
        char h[kTarBlock];
        // Header and copy use this one size, taken from the open descriptor, so the two cannot
        // disagree.
        uint64_t size = static_cast<uint64_t>(st.st_size);
        ok = tar_header(h, names[i], size, st.st_mtime) && qv_write_all(out, h, sizeof h) == 0 &&
             tar_copy(out, fd, size, &written);
        written += kTarBlock;
        ::close(fd);
    }
    // Two zero blocks end the archive, which fills its last record.
    size_t end = 2 * kTarBlock + (kTarRecord - (written + 2 * kTarBlock) % kTarRecord) % kTarRecord;
    // One file of 1000 bytes makes 512 + 1024 = 1536 bytes; 1024 of end blocks and 7680 of filling
    // bring the archive to 10240, exactly one record.
    ok = ok && tar_zeros(out, end);
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        ::unlink(path);
        return -1;
    }
    return 0;
}

void on_start_packet_capture(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    char ip[64], port[32], nic[8], dir[128];
    cgi_web_get_text(req.get(), "ip", ip);
    cgi_web_get_text(req.get(), "port", port);
    cgi_web_get_text(req.get(), "nic", nic);
    cgi_web_get_text(req.get(), "mntPath", dir);
    // Everything is checked before the running capture is stopped, so a refused request leaves it
    // alone.
    if (!nic_ok(nic) || capture_dir_ok(dir) != 0 || !ip_ok(ip) || !port_ok(port)) {
        answer_json_error();
        return;
    }
    char name[32];
    time_t now = std::time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    // The time always gives 14 digits, which capture_name_ok demands when the page later asks for
    // the download.
    std::strftime(name, sizeof name, "rvpcap-%Y%m%d%H%M%S", &tmv);

    netconf_info conf;
    std::memset(&conf, 0, sizeof conf);
    if_get_netconf(nic, &conf);
    char ip6[64] = "", prefix[16] = "";
    // When neither query yields an address the text is emptied, and capture_filter leaves out the
    // IPv6 term.
    if (net_get_ipv6_ifaddr(0, nic, ip6, prefix) != 0 && net_get_ipv6_ifaddr(1, nic, ip6, prefix) != 0)
        ip6[0] = '\0';

    // Stopping has to come first: record_pid replaces the stored pid, after which the old process
    // could no longer be found, and the old files should not be deleted while it still runs.
    stop_recorded_capture();
    remove_old_captures(qv_path(dir));

    std::string filter = capture_filter(conf.ip, ip6, ip, port);
    std::string out = std::string(dir) + "/" + name;
    // Passed to execv without a shell, so the filter stays a single argument despite its blanks
    // and "&&". "-C 25" with "-W 2" makes tcpdump rotate between two files of about 25 million
    // bytes, adding 0 or 1 to the name.
    const char *const dump[] = {qvpath::kTcpdump, "-i", nic, "-s0", filter.c_str(), "-W", "2", "-C", "25",
                                "-w", out.c_str(), nullptr};
    pid_t pid = start_detached(dump);
    if (pid > 0 && record_pid(pid) == 0) {
        const char *const warden[] = {qvpath::kTracewarden, "tcpdump", "300", nullptr};
        start_detached(warden);
    }
    JsonPtr obj(json_object_new_object());
    cgi_put_str(obj.get(), "dirPath", dir);
    cgi_put_str(obj.get(), "fileName", name);
    cgi_answer_json(obj.get());
}

void on_stop_packet_capture(char *)
{
    stop_recorded_capture();
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_download_packet_capture(char *data)
{
    if (!data)
        return;
    const char *slash = std::strrchr(data, '/');
    // The directory part may have up to 127 characters, as much as the start handler's dir buffer
    // holds.
    if (!slash || slash - data >= 128) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    std::string dev_dir(data, static_cast<size_t>(slash - data));
    const char *name = slash + 1;
    if (capture_dir_ok(dev_dir.c_str()) != 0 || !capture_name_ok(name)) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    std::string dir = qv_path(dev_dir.c_str());
    // Covers both rotated files and a file without a number. Once renamed, a file no longer
    // matches these names, so repeating the request does not add the ending twice.
    for (const char *suffix : {"0", "1", ""}) {
        std::string p = dir + "/" + name + suffix;
        struct stat st;
        if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::rename(p.c_str(), (p + ".pcap").c_str());
    }
    // Takes in each .pcap file with the prefix in this directory, not only those of the requested
    // name.
    std::vector<std::string> packed = names_in(dir, kCapturePrefix, ".pcap");
    std::string archive = dir + "/" + kArchiveName;
    if (packed.empty() || capture_write_tar(archive.c_str(), dir, packed.data(), packed.size()) != 0)
        return;
    int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        sys_stream_download(fd, kArchiveName);
        ::close(fd);
    }
    ::unlink(archive.c_str());
    // Works from the list made before packing, so a capture file that appears during the download
    // is kept.
    for (const std::string &n : packed)
        ::unlink((dir + "/" + n).c_str());
}
