/*
 * Gives the update tests a private directory that stands in for the recorder's file system, and
 * the means to fill and inspect it. The directory is made on first use and exported as
 * QV_SIM_ROOT, and sim_reset empties it between tests without replacing it. Device paths are
 * mapped below that root, with a ".sim" file beside a simulated flash device describing it.
 * Environment copies are encoded and decoded here byte by byte, so tests can compare the store's
 * work with an independent reading.
 */
#include "tests/update/sim_root.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <zlib.h>

#include "common/fileio.h"

const std::string &sim_root()
{
    // Never destroyed: the exit handler below still needs it.
    static const std::string &root = *new std::string([] {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a literal.
        char tmpl[] = "/tmp/qvu.XXXXXX";
        const char *d = ::mkdtemp(tmpl);
        std::string r = d ? d : "/tmp/qvu.fallback";
        ::setenv("QV_SIM_ROOT", r.c_str(), 1);
        // Only by the process that made it: a forked child's exit leaves it to the parent.
        static const pid_t owner = ::getpid();
        std::atexit([] {
            if (::getpid() != owner)
                return;
            // With an error code, remove_all reports failure without throwing out of the exit
            // handler.
            std::error_code ec;
            std::filesystem::remove_all(sim_root(), ec);
        });
        return r;
    }());
    return root;
}

void sim_reset()
{
    const std::string &r = sim_root();
    // Only the contents go. The root itself must stay, because QV_SIM_ROOT keeps naming it for the
    // whole process.
    for (const auto &entry : std::filesystem::directory_iterator(r))
        std::filesystem::remove_all(entry.path());
    for (const char *d : {"/dev/shm", "/mnt/nand", "/mnt/nand2", "/opt/app/bin", "/proc", "/sim"})
        qv_mkdirs((r + d).c_str());
}

std::string rpath(const std::string &device_path) { return sim_root() + device_path; }

void put_file(const std::string &device_path, const std::string &data)
{
    // A failed write marks the test as failed, but the ASSERT returns only from this function and
    // the test goes on.
    ASSERT_EQ(qv_write_file(rpath(device_path).c_str(), data.data(), data.size()), 0) << device_path;
}

void put_file(const std::string &device_path, const bytes &data)
{
    put_file(device_path, std::string(data.begin(), data.end()));
}

std::string get_file(const std::string &device_path)
{
    std::string s;
    // The result is not checked here, so tests that depend on presence or absence use has_file.
    qv_read_file(rpath(device_path).c_str(), &s);
    return s;
}

bool has_file(const std::string &device_path) { return ::access(rpath(device_path).c_str(), F_OK) == 0; }

void make_mtd(const std::string &device_path, size_t size, const std::string &sidecar)
{
    put_file(device_path, std::string(size, '\xFF'));
    set_sidecar(device_path, sidecar);
}

void set_sidecar(const std::string &device_path, const std::string &sidecar)
{
    put_file(device_path + ".sim", sidecar);
}

static void le32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Layout: CRC in bytes 0 to 3, NUL-terminated entries from byte 4, zeros, flag in byte 65535. The
// entries with their NULs must end before the flag byte.
bytes env_copy(const std::vector<std::string> &entries, uint8_t flag, bool valid)
{
    bytes b(65536, 0);
    size_t p = 4;
    for (const std::string &e : entries) {
        std::memcpy(&b[p], e.data(), e.size());
        p += e.size() + 1;
    }
    // Must be set before the CRC, which covers the 65532 bytes from 4 to the end, flag included.
    b[65535] = flag;
    uint32_t crc = static_cast<uint32_t>(crc32(0, &b[4], 65532));
    // Flipping one bit of the CRC makes a copy that differs from a valid one in nothing else.
    le32(&b[0], valid ? crc : crc ^ 1);
    return b;
}

env_decoded decode_copy(const std::string &flash, uint32_t offset)
{
    env_decoded d{};
    // The caller must pass a flash image with at least 65536 bytes from offset onwards.
    const uint8_t *b = reinterpret_cast<const uint8_t *>(flash.data()) + offset;
    uint32_t stored = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    d.valid = stored == static_cast<uint32_t>(crc32(0, b + 4, 65532));
    d.flag = b[65535];
    size_t p = 4;
    // A zero byte where an entry would begin ends the list.
    while (p < 65535 && b[p]) {
        std::string e(reinterpret_cast<const char *>(b + p));
        d.entries.push_back(e);
        p += e.size() + 1;
    }
    return d;
}

void write_env_flash(const bytes &copy0, const bytes &copy1, const std::string &extra_sidecar)
{
    // The second copy begins at offset 65536, which is also the erase size given below, so each
    // copy fills one block.
    bytes all = copy0;
    all.insert(all.end(), copy1.begin(), copy1.end());
    put_file("/dev/mtd1", all);
    set_sidecar("/dev/mtd1", "type=nor\nerasesize=65536\nwritesize=1\n" + extra_sidecar);
}

std::string env_entry(const std::vector<std::string> &entries, const std::string &name)
{
    for (const std::string &e : entries)
        if (e.compare(0, name.size() + 1, name + "=") == 0)
            return e.substr(name.size() + 1);
    return "<none>";
}

captured capture(const std::function<int()> &fn)
{
    // Calls must not be nested, since gtest allows one capture of each stream at a time.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int rc = fn();
    std::fflush(stdout);
    std::fflush(stderr);
    captured c{rc, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    return c;
}
