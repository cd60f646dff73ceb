// Simulated MTD devices over regular files. The rules enforced are those that make faults of
// a flash writer visible: erases only of whole, aligned blocks; NOR programming can only
// clear bits (a missing erase corrupts data); a NAND page is programmed once per erase, in
// whole aligned pages; bad blocks; injected failures and a power cut.
#include "update/mtd.h"
#include "update/mtd_sim.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/fileio.h"

namespace {

struct sim_state {
    std::string sidecar;
    uint8_t type = 0;
    uint32_t size = 0, erasesize = 0, writesize = 1, oobsize = 0;
    std::set<uint32_t> bad, fail_erase, fail_write, programmed;
    std::map<uint32_t, long> weak; // page -> reads left to alter (-1: every read)
    long cut_after = -1;
    long ops = 0;
};

std::map<int, std::string> g_open; // descriptor -> sidecar path

std::set<uint32_t> parse_list(const std::string &v)
{
    std::set<uint32_t> out;
    size_t i = 0;
    while (i < v.size()) {
        size_t end = v.find(',', i);
        if (end == std::string::npos)
            end = v.size();
        std::string item = v.substr(i, end - i);
        if (!item.empty()) {
            unsigned long a = std::strtoul(item.c_str(), nullptr, 0), b = a;
            size_t dash = item.find('-');
            if (dash != std::string::npos)
                b = std::strtoul(item.c_str() + dash + 1, nullptr, 0);
            for (unsigned long x = a; x <= b && x - a < (1UL << 24); ++x)
                out.insert(static_cast<uint32_t>(x));
        }
        i = end + 1;
    }
    return out;
}

std::string format_list(const std::set<uint32_t> &s)
{
    std::string out;
    for (auto it = s.begin(); it != s.end();) {
        uint32_t a = *it, b = a;
        for (++it; it != s.end() && *it == b + 1; ++it)
            b = *it;
        if (!out.empty())
            out += ',';
        out += std::to_string(a);
        if (b != a)
            out += '-' + std::to_string(b);
    }
    return out;
}

bool load(const std::string &sidecar, const std::string &data_path, sim_state *st)
{
    std::string text;
    if (qv_read_file(sidecar.c_str(), &text) != 0)
        return false;
    *st = {};
    st->sidecar = sidecar;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        unsigned long n = std::strtoul(v.c_str(), nullptr, 0);
        if (k == "type")
            st->type = v == "nor" ? MTD_TYPE_NOR : v == "nand" ? MTD_TYPE_NAND : static_cast<uint8_t>(n);
        else if (k == "erasesize")
            st->erasesize = static_cast<uint32_t>(n);
        else if (k == "writesize")
            st->writesize = static_cast<uint32_t>(n);
        else if (k == "oobsize")
            st->oobsize = static_cast<uint32_t>(n);
        else if (k == "bad")
            st->bad = parse_list(v);
        else if (k == "fail_erase")
            st->fail_erase = parse_list(v);
        else if (k == "fail_write")
            st->fail_write = parse_list(v);
        else if (k == "programmed")
            st->programmed = parse_list(v);
        else if (k == "cut_after")
            st->cut_after = std::strtol(v.c_str(), nullptr, 0);
        else if (k == "ops")
            st->ops = std::strtol(v.c_str(), nullptr, 0);
        else if (k == "weak") {
            size_t i = 0;
            while (i < v.size()) {
                size_t end = v.find(',', i);
                if (end == std::string::npos)
                    end = v.size();
                std::string item = v.substr(i, end - i);
                size_t colon = item.find(':');
                uint32_t page = static_cast<uint32_t>(std::strtoul(item.c_str(), nullptr, 0));
                st->weak[page] = colon == std::string::npos ? -1 : std::strtol(item.c_str() + colon + 1, nullptr, 0);
                i = end + 1;
            }
        }
    }
    struct stat sb;
    if (::stat(data_path.c_str(), &sb) != 0)
        return false;
    st->size = static_cast<uint32_t>(sb.st_size);
    if (st->erasesize == 0)
        st->erasesize = 0x10000;
    if (st->writesize == 0)
        st->writesize = 1;
    return true;
}

void store(const sim_state &st)
{
    std::string t;
    t += "type=" + (st.type == MTD_TYPE_NOR ? std::string("nor") : st.type == MTD_TYPE_NAND ? std::string("nand") : std::to_string(st.type)) + "\n";
    t += "erasesize=" + std::to_string(st.erasesize) + "\n";
    t += "writesize=" + std::to_string(st.writesize) + "\n";
    t += "oobsize=" + std::to_string(st.oobsize) + "\n";
    if (!st.bad.empty())
        t += "bad=" + format_list(st.bad) + "\n";
    if (!st.fail_erase.empty())
        t += "fail_erase=" + format_list(st.fail_erase) + "\n";
    if (!st.fail_write.empty())
        t += "fail_write=" + format_list(st.fail_write) + "\n";
    if (!st.weak.empty()) {
        std::string w;
        for (auto &[page, left] : st.weak) {
            if (left == 0)
                continue;
            if (!w.empty())
                w += ',';
            w += std::to_string(page);
            if (left > 0)
                w += ':' + std::to_string(left);
        }
        if (!w.empty())
            t += "weak=" + w + "\n";
    }
    if (st.cut_after >= 0)
        t += "cut_after=" + std::to_string(st.cut_after) + "\n";
    t += "ops=" + std::to_string(st.ops) + "\n";
    if (!st.programmed.empty())
        t += "programmed=" + format_list(st.programmed) + "\n";
    qv_write_file(st.sidecar.c_str(), t.data(), t.size(), 0644);
}

std::string data_path_of(const std::string &sidecar) { return sidecar.substr(0, sidecar.size() - 4); }

// Loads the state of a simulated descriptor; errno ENOTTY when fd is a plain file, as the
// kernel answers an MTD request on one.
bool state_of(int fd, sim_state *st)
{
    auto it = g_open.find(fd);
    if (it == g_open.end() || !load(it->second, data_path_of(it->second), st)) {
        errno = ENOTTY;
        return false;
    }
    return true;
}

// Counts one erase or program. Returns 1 when it may be done whole, 0 when the power is cut
// during it (done in part), -1 when the power is already off.
int count_op(sim_state *st)
{
    long n = st->ops++;
    if (st->cut_after < 0 || n < st->cut_after)
        return 1;
    return n == st->cut_after ? 0 : -1;
}

bool is_nand(const sim_state &st) { return st.type == MTD_TYPE_NAND; }

int erase_blocks(int fd, sim_state *st, uint32_t start, uint32_t length, bool skip_bad)
{
    if (st->erasesize == 0 || start % st->erasesize || length % st->erasesize ||
        static_cast<uint64_t>(start) + length > st->size) {
        errno = EINVAL;
        return -1;
    }
    int cut = count_op(st);
    std::vector<uint8_t> ff(st->erasesize, 0xFF);
    int rc = 0;
    for (uint32_t off = start; off < start + length; off += st->erasesize) {
        uint32_t block = off / st->erasesize;
        if (st->bad.count(block)) {
            if (skip_bad)
                continue;
            errno = EIO;
            rc = -1;
            break;
        }
        if (cut < 0 || st->fail_erase.count(block)) {
            errno = EIO;
            rc = -1;
            break;
        }
        size_t n = cut == 0 ? st->erasesize / 2 : st->erasesize;
        if (::pwrite(fd, ff.data(), n, off) != static_cast<ssize_t>(n)) {
            rc = -1;
            break;
        }
        for (uint32_t p = off / st->writesize; p < (off + st->erasesize) / st->writesize; ++p)
            st->programmed.erase(p);
        if (cut == 0) {
            errno = EIO;
            rc = -1;
            break;
        }
    }
    store(*st);
    return rc;
}

ssize_t program(int fd, sim_state *st, const uint8_t *data, size_t len, uint64_t pos)
{
    if (pos >= st->size)
        return 0;
    if (len > st->size - pos)
        len = static_cast<size_t>(st->size - pos);
    if (is_nand(*st) && (pos % st->writesize || len % st->writesize)) {
        errno = EINVAL;
        return -1;
    }
    int cut = count_op(st);
    ssize_t result = static_cast<ssize_t>(len);
    if (cut < 0) {
        store(*st);
        errno = EIO;
        return -1;
    }
    size_t todo = len;
    if (cut == 0) {
        todo = len / 2;
        if (is_nand(*st))
            todo -= todo % st->writesize;
    }
    std::vector<uint8_t> buf(todo);
    if (todo && ::pread(fd, buf.data(), todo, static_cast<off_t>(pos)) != static_cast<ssize_t>(todo)) {
        store(*st);
        return -1;
    }
    for (size_t i = 0; i < todo; ++i) {
        uint32_t page = static_cast<uint32_t>((pos + i) / st->writesize);
        if (st->fail_write.count(page) || (is_nand(*st) && st->programmed.count(page) && i % st->writesize == 0)) {
            // What was programmed before the failing page stays.
            todo = i;
            result = -1;
            break;
        }
        // NOR and NAND cells both only go from 1 to 0 when programmed.
        buf[i] &= data[i];
        if (is_nand(*st) && i % st->writesize == 0)
            st->programmed.insert(page);
    }
    if (todo && ::pwrite(fd, buf.data(), todo, static_cast<off_t>(pos)) != static_cast<ssize_t>(todo))
        result = -1;
    store(*st);
    if (cut == 0 || result < 0) {
        errno = EIO;
        return -1;
    }
    return result;
}

ssize_t read_at(int fd, sim_state *st, uint8_t *buf, size_t len, uint64_t pos)
{
    ssize_t n = ::pread(fd, buf, len, static_cast<off_t>(pos));
    if (n <= 0 || st->weak.empty())
        return n;
    bool changed = false;
    for (auto &[page, left] : st->weak) {
        uint64_t p0 = static_cast<uint64_t>(page) * st->writesize;
        if (left == 0 || p0 < pos || p0 >= pos + static_cast<uint64_t>(n))
            continue;
        buf[p0 - pos] ^= 0x01;
        if (left > 0) {
            --left;
            changed = true;
        }
    }
    if (changed)
        store(*st);
    return n;
}

} // namespace

int mtd_open(const char *path, int flags)
{
    int fd = ::open(path, flags | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::string sidecar = std::string(path) + ".sim";
    if (::access(sidecar.c_str(), F_OK) == 0)
        g_open[fd] = sidecar;
    else
        g_open.erase(fd);
    return fd;
}

int mtd_close(int fd)
{
    g_open.erase(fd);
    return ::close(fd);
}

int mtd_get_info(int fd, mtd_geometry *out)
{
    sim_state st;
    if (!state_of(fd, &st))
        return -1;
    *out = {};
    out->type = st.type;
    out->size = st.size;
    out->erasesize = st.erasesize;
    out->writesize = st.writesize;
    out->oobsize = st.oobsize;
    return 0;
}

int mtd_block_is_bad(int fd, int64_t offset)
{
    sim_state st;
    if (!state_of(fd, &st))
        return -1;
    if (offset < 0 || offset >= st.size) {
        errno = EINVAL;
        return -1;
    }
    return st.bad.count(static_cast<uint32_t>(offset / st.erasesize)) ? 1 : 0;
}

int mtd_mark_bad(int fd, int64_t offset)
{
    sim_state st;
    if (!state_of(fd, &st))
        return -1;
    if (offset < 0 || offset >= st.size) {
        errno = EINVAL;
        return -1;
    }
    st.bad.insert(static_cast<uint32_t>(offset / st.erasesize));
    store(st);
    return 0;
}

int mtd_erase(int fd, uint32_t start, uint32_t length)
{
    sim_state st;
    if (!state_of(fd, &st))
        return -1;
    return erase_blocks(fd, &st, start, length, false);
}

int mtd_lock(int fd, uint32_t, uint32_t)
{
    sim_state st;
    return state_of(fd, &st) ? 0 : -1;
}

int mtd_unlock(int fd, uint32_t, uint32_t)
{
    sim_state st;
    return state_of(fd, &st) ? 0 : -1;
}

int64_t mtd_seek(int fd, int64_t offset, int whence) { return ::lseek(fd, static_cast<off_t>(offset), whence); }

ssize_t mtd_pread(int fd, void *buf, size_t len, int64_t offset)
{
    sim_state st;
    if (!state_of(fd, &st))
        return ::pread(fd, buf, len, static_cast<off_t>(offset));
    return read_at(fd, &st, static_cast<uint8_t *>(buf), len, static_cast<uint64_t>(offset));
}

ssize_t mtd_pwrite(int fd, const void *buf, size_t len, int64_t offset)
{
    sim_state st;
    if (!state_of(fd, &st))
        return ::pwrite(fd, buf, len, static_cast<off_t>(offset));
    return program(fd, &st, static_cast<const uint8_t *>(buf), len, static_cast<uint64_t>(offset));
}

ssize_t mtd_read(int fd, void *buf, size_t len)
{
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos < 0)
        return -1;
    ssize_t n = mtd_pread(fd, buf, len, pos);
    if (n > 0)
        ::lseek(fd, pos + n, SEEK_SET);
    return n;
}

ssize_t mtd_write(int fd, const void *buf, size_t len)
{
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos < 0)
        return -1;
    ssize_t n = mtd_pwrite(fd, buf, len, pos);
    if (n > 0)
        ::lseek(fd, pos + n, SEEK_SET);
    return n;
}

int mtd_sim_erase_all(const char *path)
{
    std::string sidecar = std::string(path) + ".sim";
    sim_state st;
    if (!load(sidecar, path, &st))
        return 1;
    int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return 1;
    uint32_t whole = st.size - st.size % st.erasesize;
    int rc = erase_blocks(fd, &st, 0, whole, true);
    ::close(fd);
    return rc == 0 ? 0 : 1;
}
