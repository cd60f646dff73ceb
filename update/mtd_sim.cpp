// Simulated MTD devices over regular files. The rules enforced are those that make faults of
// a flash writer visible: erases only of whole, aligned blocks; NOR programming can only
// clear bits (a missing erase corrupts data); a NAND page is programmed once per erase, in
// whole aligned pages; bad blocks; injected failures and a power cut.
//
// A device's state is loaded from its sidecar when the process first opens it and is shared
// by every descriptor of the process on that file; it goes back to the sidecar when the last
// descriptor closes, when the power cut fires and at exit. Rewriting it at each operation
// made a full update quadratic in the image size.
#include "update/mtd.h"
#include "update/mtd_sim.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/fileio.h"
#include "update/split.h"

namespace {

struct sim_state {
    std::string sidecar;
    uint8_t type = 0;
    uint32_t size = 0, erasesize = 0, writesize = 1, oobsize = 0;
    std::set<uint32_t> bad, fail_erase, fail_write;
    std::vector<bool> programmed; // per page; empty when nothing is tracked (NOR)
    std::map<uint32_t, long> weak; // page -> reads left to alter (-1: every read)
    long cut_after = -1;
    long ops = 0;
    // Shared state of an open device.
    std::pair<dev_t, ino_t> key{};
    int users = 0;
    bool dirty = false;
};

// Open devices by the identity of their data file, so that two paths naming one device share
// one state; and descriptors to their device.
std::map<std::pair<dev_t, ino_t>, std::unique_ptr<sim_state>> g_devices;
std::map<int, sim_state *> g_open;

template <typename F> void for_each_item(const std::string &v, F &&f) { for_each_piece(v, ',', f); }

// Calls f(first, count) for each number or range a-b of a list; a range counts at most 2^24.
template <typename F> void for_each_range(const std::string &v, F &&f)
{
    for_each_item(v, [&](const std::string &item) {
        unsigned long long a = std::strtoull(item.c_str(), nullptr, 0), b = a;
        size_t dash = item.find('-');
        if (dash != std::string::npos)
            b = std::strtoull(item.c_str() + dash + 1, nullptr, 0);
        if (b >= a)
            f(a, std::min<unsigned long long>(b - a, (1ULL << 24) - 1) + 1);
    });
}

std::set<uint32_t> parse_list(const std::string &v)
{
    std::set<uint32_t> out;
    for_each_range(v, [&](unsigned long long a, unsigned long long n) {
        for (unsigned long long i = 0; i < n; ++i)
            out.insert(static_cast<uint32_t>(a + i));
    });
    return out;
}

void append_range(std::string *out, uint32_t a, uint32_t b)
{
    if (!out->empty())
        *out += ',';
    *out += std::to_string(a);
    if (b != a)
        *out += '-' + std::to_string(b);
}

std::string format_list(const std::set<uint32_t> &s)
{
    std::string out;
    for (auto it = s.begin(); it != s.end();) {
        uint32_t a = *it, b = a;
        for (++it; it != s.end() && *it == b + 1; ++it)
            b = *it;
        append_range(&out, a, b);
    }
    return out;
}

std::string format_pages(const std::vector<bool> &pages)
{
    std::string out;
    size_t n = pages.size();
    for (size_t p = 0; p < n;) {
        if (!pages[p]) {
            ++p;
            continue;
        }
        size_t q = p;
        while (q + 1 < n && pages[q + 1])
            ++q;
        append_range(&out, static_cast<uint32_t>(p), static_cast<uint32_t>(q));
        p = q + 1;
    }
    return out;
}

uint64_t page_count(const sim_state &st) { return (static_cast<uint64_t>(st.size) + st.writesize - 1) / st.writesize; }

bool load(const std::string &sidecar, const std::string &data_path, sim_state *st)
{
    std::string text;
    if (qv_read_file(sidecar.c_str(), &text) != 0)
        return false;
    struct stat sb;
    if (::stat(data_path.c_str(), &sb) != 0)
        return false;
    *st = {};
    st->sidecar = sidecar;
    st->size = static_cast<uint32_t>(sb.st_size);
    std::string programmed;
    for_each_piece(text, '\n', [&](const std::string &line) {
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            return;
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
            programmed = v;
        else if (k == "cut_after")
            st->cut_after = std::strtol(v.c_str(), nullptr, 0);
        else if (k == "ops")
            st->ops = std::strtol(v.c_str(), nullptr, 0);
        else if (k == "weak") {
            for_each_item(v, [&](const std::string &item) {
                size_t colon = item.find(':');
                uint32_t page = static_cast<uint32_t>(std::strtoul(item.c_str(), nullptr, 0));
                st->weak[page] = colon == std::string::npos ? -1 : std::strtol(item.c_str() + colon + 1, nullptr, 0);
            });
        }
    });
    if (st->erasesize == 0)
        st->erasesize = 0x10000;
    if (st->writesize == 0)
        st->writesize = 1;
    // Only NAND pages are tracked; a byte-programmable NOR would need a flag per byte.
    if (st->type == MTD_TYPE_NAND || !programmed.empty()) {
        st->programmed.assign(static_cast<size_t>(page_count(*st)), false);
        for_each_range(programmed, [&](unsigned long long a, unsigned long long n) {
            for (unsigned long long x = a; x - a < n && x < st->programmed.size(); ++x)
                st->programmed[static_cast<size_t>(x)] = true;
        });
    }
    return true;
}

int store(const sim_state &st)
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
    std::string programmed = format_pages(st.programmed);
    if (!programmed.empty())
        t += "programmed=" + programmed + "\n";
    return qv_write_file(st.sidecar.c_str(), t.data(), t.size(), 0644);
}

// Writes a changed state back. Returns 0, or -1 with errno EIO.
int flush(sim_state *st)
{
    if (!st->dirty)
        return 0;
    if (store(*st) != 0) {
        errno = EIO;
        return -1;
    }
    st->dirty = false;
    return 0;
}

// A process that ends without closing its devices (an error exit) still leaves them as they
// are for the next run.
void flush_all_at_exit()
{
    for (auto &[key, st] : g_devices)
        flush(st.get());
}

// The shared state of the device whose data file fd is, loaded on its first use. Null when
// the file has no sidecar (a plain file) or the sidecar cannot be read.
sim_state *acquire(int fd, const std::string &path)
{
    struct stat sb;
    if (::fstat(fd, &sb) != 0)
        return nullptr;
    std::pair<dev_t, ino_t> key{sb.st_dev, sb.st_ino};
    auto it = g_devices.find(key);
    if (it == g_devices.end()) {
        std::string sidecar = path + ".sim";
        if (::access(sidecar.c_str(), F_OK) != 0)
            return nullptr;
        auto st = std::make_unique<sim_state>();
        if (!load(sidecar, path, st.get()))
            return nullptr;
        static bool registered = false;
        if (!registered)
            registered = std::atexit(flush_all_at_exit) == 0;
        st->key = key;
        it = g_devices.emplace(key, std::move(st)).first;
    }
    it->second->users++;
    return it->second.get();
}

// Drops one user of a device; the last one writes the state back and forgets it, so that the
// next open sees changes made to the sidecar meanwhile. Returns 0 or -1 (errno EIO).
int release(sim_state *st)
{
    if (--st->users > 0)
        return 0;
    int rc = flush(st);
    g_devices.erase(st->key);
    return rc;
}

// The state of a simulated descriptor; errno ENOTTY when fd is a plain file, as the kernel
// answers an MTD request on one.
sim_state *state_of(int fd)
{
    auto it = g_open.find(fd);
    if (it == g_open.end()) {
        errno = ENOTTY;
        return nullptr;
    }
    return it->second;
}

// Counts one erase or program. Returns 1 when it may be done whole, 0 when the power is cut
// during it (done in part), -1 when the power is already off.
int count_op(sim_state *st)
{
    st->dirty = true;
    long n = st->ops++;
    if (st->cut_after < 0 || n < st->cut_after)
        return 1;
    return n == st->cut_after ? 0 : -1;
}

// After the operation the power was cut in: what it left must be on disk even if the
// process never gets to close the device.
void end_op(sim_state *st, int cut)
{
    if (cut == 0) {
        int saved = errno;
        flush(st);
        errno = saved;
    }
}

// The state of fd and the block holding offset; null with errno EINVAL when offset is off
// the device (ENOTTY for a plain file).
sim_state *block_at(int fd, int64_t offset, uint32_t *block)
{
    sim_state *st = state_of(fd);
    if (!st)
        return nullptr;
    if (offset < 0 || offset >= st->size) {
        errno = EINVAL;
        return nullptr;
    }
    *block = static_cast<uint32_t>(offset / st->erasesize);
    return st;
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
        size_t p0 = off / st->writesize, p1 = std::min<size_t>((off + st->erasesize) / st->writesize, st->programmed.size());
        for (size_t p = p0; p < p1; ++p)
            st->programmed[p] = false;
        if (cut == 0) {
            errno = EIO;
            rc = -1;
            break;
        }
    }
    end_op(st, cut);
    return rc;
}

// cells &= data, in 8-byte words (the copies through memcpy keep any alignment legal).
void and_into(uint8_t *cells, const uint8_t *data, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, cells + i, 8);
        std::memcpy(&b, data + i, 8);
        a &= b;
        std::memcpy(cells + i, &a, 8);
    }
    for (; i < n; ++i)
        cells[i] &= data[i];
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
    if (cut < 0) {
        errno = EIO;
        return -1;
    }
    size_t todo = len;
    if (cut == 0) {
        todo = len / 2;
        if (is_nand(*st))
            todo -= todo % st->writesize;
    }
    // Programming stops at the first page that fails or, on NAND, was programmed since its
    // erase; what was programmed before it stays.
    size_t done = todo;
    const uint32_t ws = st->writesize;
    if (todo) {
        uint64_t first = pos / ws, last = (pos + todo - 1) / ws;
        auto f = st->fail_write.lower_bound(static_cast<uint32_t>(first));
        if (f != st->fail_write.end() && *f <= last)
            done = static_cast<uint64_t>(*f) * ws > pos ? static_cast<size_t>(static_cast<uint64_t>(*f) * ws - pos) : 0;
        if (is_nand(*st)) {
            for (uint64_t p = first; p <= last && p * ws - pos < done; ++p) {
                if (p < st->programmed.size() && st->programmed[p]) {
                    done = static_cast<size_t>(p * ws - pos);
                    break;
                }
            }
        }
    }
    ssize_t result = done < todo ? -1 : static_cast<ssize_t>(len);
    std::unique_ptr<uint8_t[]> buf(new uint8_t[done ? done : 1]);
    if (done && ::pread(fd, buf.get(), done, static_cast<off_t>(pos)) != static_cast<ssize_t>(done)) {
        end_op(st, cut);
        return -1;
    }
    // NOR and NAND cells both only go from 1 to 0 when programmed.
    and_into(buf.get(), data, done);
    if (is_nand(*st))
        for (uint64_t p = pos / ws; p * ws < pos + done && p < st->programmed.size(); ++p)
            st->programmed[p] = true;
    if (done && ::pwrite(fd, buf.get(), done, static_cast<off_t>(pos)) != static_cast<ssize_t>(done))
        result = -1;
    end_op(st, cut);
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
    for (auto &[page, left] : st->weak) {
        uint64_t p0 = static_cast<uint64_t>(page) * st->writesize;
        if (left == 0 || p0 < pos || p0 >= pos + static_cast<uint64_t>(n))
            continue;
        buf[p0 - pos] ^= 0x01;
        if (left > 0) {
            --left;
            st->dirty = true;
        }
    }
    return n;
}

// Forgets the device of a descriptor. Returns 0 or -1 (errno EIO).
int detach(int fd)
{
    auto it = g_open.find(fd);
    if (it == g_open.end())
        return 0;
    sim_state *st = it->second;
    g_open.erase(it);
    return release(st);
}

} // namespace

int mtd_open(const char *path, int flags)
{
    // The device is a file standing in for flash: its durability is what the power-cut
    // knob simulates, so synchronous writes would only cost time.
    int fd = ::open(path, (flags & ~(O_SYNC | O_DSYNC)) | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // A descriptor closed without mtd_close leaves its number behind.
    detach(fd);
    if (sim_state *st = acquire(fd, path))
        g_open[fd] = st;
    return fd;
}

int mtd_close(int fd)
{
    int rc = detach(fd);
    int saved = errno;
    if (::close(fd) != 0)
        return -1;
    errno = saved;
    return rc;
}

int mtd_get_info(int fd, mtd_geometry *out)
{
    sim_state *st = state_of(fd);
    if (!st)
        return -1;
    *out = {};
    out->type = st->type;
    out->size = st->size;
    out->erasesize = st->erasesize;
    out->writesize = st->writesize;
    out->oobsize = st->oobsize;
    return 0;
}

int mtd_block_is_bad(int fd, int64_t offset)
{
    uint32_t block;
    sim_state *st = block_at(fd, offset, &block);
    if (!st)
        return -1;
    return st->bad.count(block) ? 1 : 0;
}

int mtd_mark_bad(int fd, int64_t offset)
{
    uint32_t block;
    sim_state *st = block_at(fd, offset, &block);
    if (!st)
        return -1;
    st->bad.insert(block);
    st->dirty = true;
    return 0;
}

int mtd_erase(int fd, uint32_t start, uint32_t length)
{
    sim_state *st = state_of(fd);
    if (!st)
        return -1;
    return erase_blocks(fd, st, start, length, false);
}

int mtd_lock(int fd, uint32_t, uint32_t) { return state_of(fd) ? 0 : -1; }

int mtd_unlock(int fd, uint32_t, uint32_t) { return state_of(fd) ? 0 : -1; }

int64_t mtd_seek(int fd, int64_t offset, int whence) { return ::lseek(fd, static_cast<off_t>(offset), whence); }

ssize_t mtd_pread(int fd, void *buf, size_t len, int64_t offset)
{
    sim_state *st = state_of(fd);
    if (!st)
        return ::pread(fd, buf, len, static_cast<off_t>(offset));
    return read_at(fd, st, static_cast<uint8_t *>(buf), len, static_cast<uint64_t>(offset));
}

ssize_t mtd_pwrite(int fd, const void *buf, size_t len, int64_t offset)
{
    sim_state *st = state_of(fd);
    if (!st)
        return ::pwrite(fd, buf, len, static_cast<off_t>(offset));
    return program(fd, st, static_cast<const uint8_t *>(buf), len, static_cast<uint64_t>(offset));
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
    int fd = mtd_open(path, O_RDWR);
    if (fd < 0)
        return 1;
    sim_state *st = state_of(fd);
    int rc = st ? erase_blocks(fd, st, 0, st->size - st->size % st->erasesize, true) : -1;
    if (mtd_close(fd) != 0)
        rc = -1;
    return rc == 0 ? 0 : 1;
}
