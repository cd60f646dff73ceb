#include "webcgi/frontend/common_services.h"

#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "common/alloc.h"
#include "common/hooks.h"
#include "common/spawn.h"
#include "common/fileio.h"

int web_system(const char *cmd)
{
    if (!cmd)
        return -1;
    if (qv_hook_programs_stubbed()) {
        // The simulation runs no shell: the words of the command go to the stub runner.
        std::vector<std::string> words;
        for (const char *p = cmd; *p;) {
            size_t n = std::strcspn(p, " \t");
            if (n)
                words.emplace_back(p, n);
            p += n;
            p += std::strspn(p, " \t");
        }
        std::vector<const char *> argv;
        for (const std::string &w : words)
            argv.push_back(w.c_str());
        argv.push_back(nullptr);
        return !words.empty() && qv_run(argv.data()) == 0 ? 0 : -1;
    }
    int status = std::system(cmd);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return 0;
}

int file_lock(const char *path)
{
    if (!path)
        return -1;
    // The lock file usually sits in a world-writable directory: never follow a link
    // planted there, and keep the descriptor out of the programs this process runs.
    int fd;
    do {
        fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    int rc;
    do {
        rc = lockf(fd, F_LOCK, 0);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int file_unlock(int fd)
{
    if (fd < 0)
        return fd;
    lockf(fd, F_ULOCK, 0);
    return close(fd);
}

int get_if_hwaddr(const char *ifname, unsigned char mac[6])
{
    if (!ifname || !mac)
        return -1;
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        perror("create socket fail\n");
        return -1;
    }
    ifreq req;
    std::memset(&req, 0, sizeof req);
    std::strncpy(req.ifr_name, ifname, IFNAMSIZ - 1);
    int rc = ioctl(s, SIOCGIFHWADDR, &req);
    close(s);
    if (rc < 0)
        return -1;
    std::memcpy(mac, req.ifr_hwaddr.sa_data, 6);
    return 0;
}

namespace {

void format_mac(char out[18], const char *ifname, const char *fallback)
{
    unsigned char mac[6];
    if (get_if_hwaddr(ifname, mac) != 0) {
        std::snprintf(out, 18, "%s", fallback);
        return;
    }
    std::snprintf(out, 18, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
}

} // namespace

int get_mac_addr(char mac0[18], char mac1[18])
{
    if (!mac0 || !mac1)
        return -1;
    format_mac(mac0, "eth0", "02:5A:7E:41:D3:10");
    format_mac(mac1, "eth1", "02:5A:7E:41:D3:11");
    return 0;
}

char *qv_get_file_data(const char *path, int *len)
{
    if (len)
        *len = 0;
    if (!path || !len)
        return nullptr;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A file whose size cannot be learnt (a pipe, a device) or that does not fit the int
    // length is refused rather than handed back as garbage.
    off_t size = lseek(fd, 0, SEEK_END);
    if (size < 0 || size > INT_MAX || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return nullptr;
    }
    char *buf = static_cast<char *>(__qv_malloc(static_cast<size_t>(size), "common_services", __LINE__));
    if (!buf) {
        close(fd);
        return nullptr;
    }
    long got = qv_read_full(fd, buf, static_cast<size_t>(size));
    close(fd);
    // A file that shrank while being read would leave bytes never written.
    if (got != static_cast<long>(size)) {
        __qv_free(buf, "common_services", __LINE__);
        return nullptr;
    }
    *len = static_cast<int>(size);
    return buf;
}

int qv_wirte_file_data(const char *path, const void *data, int len)
{
    if (!path || len < 0 || (!data && len > 0))
        return -1;
    FILE *f = std::fopen(path, "we");
    if (!f)
        return -1;
    size_t put = len > 0 ? std::fwrite(data, 1, static_cast<size_t>(len), f) : 0;
    // A failed flush at close loses bytes as surely as a short write.
    int closed = std::fclose(f);
    return put == static_cast<size_t>(len) && closed == 0 ? 0 : -1;
}

int on_cgi_is_qv_lpr(int camera_type)
{
    return camera_type >= 11 && camera_type <= 14 ? 1 : 0;
}
