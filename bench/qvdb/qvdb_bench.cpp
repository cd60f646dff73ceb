// A handler's database work through the library (open on first use, read one row, write
// one row, connection gone with the process) against the same work in raw SQLite calls on
// the same file, as a ratio; and the cost of the first call in a process (the open).
//
// qvdb_bench [ROUNDS] [FOLDER]: the file goes to a new folder under FOLDER (default /tmp).

#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/qvdb/qvdb.h"

namespace {

constexpr int kRow = 1464;  // a camera row

double now_us()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

int fail(const char *what)
{
    std::fprintf(stderr, "qvdb_bench: %s: %s\n", what, qvdb_last_error());
    return -1;
}

// The library: every round is a new "process" (connection closed in between).
int lib_handler(const char *db, int ch)
{
    unsigned char row[kRow];
    if (qvdb_read(db, "camera", row, sizeof row, ch, 0) != 0)
        return fail("read");
    row[8] ^= 1;
    if (qvdb_write(db, "camera", row, sizeof row) != 0)
        return fail("write");
    qvdb_close_all();
    return 0;
}

// The same in raw SQLite: open, the same settings, one select, one write transaction.
int raw_handler(const char *path, int ch)
{
    sqlite3 *h = nullptr;
    int rc = -1;
    unsigned char row[kRow];
    sqlite3_stmt *get = nullptr, *put = nullptr;
    if (sqlite3_open_v2(path, &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        goto out;
    sqlite3_busy_timeout(h, 5000);
    if (sqlite3_exec(h, "PRAGMA journal_mode=PERSIST; PRAGMA journal_size_limit=262144; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
        goto out;
    if (sqlite3_prepare_v2(h, "SELECT data FROM qv_rows WHERE kind='camera' AND k1=?1 AND k2=0 AND k3=0",
                           -1, &get, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(h, "INSERT OR REPLACE INTO qv_rows(kind,k1,k2,k3,data) VALUES('camera',?1,0,0,?2)",
                           -1, &put, nullptr) != SQLITE_OK)
        goto out;
    sqlite3_bind_int(get, 1, ch);
    if (sqlite3_step(get) != SQLITE_ROW || sqlite3_column_bytes(get, 0) != kRow)
        goto out;
    std::memcpy(row, sqlite3_column_blob(get, 0), kRow);
    sqlite3_reset(get);
    row[8] ^= 1;
    if (sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        goto out;
    sqlite3_bind_int(put, 1, ch);
    sqlite3_bind_blob(put, 2, row, kRow, SQLITE_STATIC);
    if (sqlite3_step(put) != SQLITE_DONE ||
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        goto out;
    rc = 0;
out:
    if (rc != 0)
        std::fprintf(stderr, "qvdb_bench: raw: %s\n", h ? sqlite3_errmsg(h) : "open");
    sqlite3_finalize(get);
    sqlite3_finalize(put);
    sqlite3_close(h);
    return rc;
}

// Median of repeated timings of fn(i).
template <typename F>
double median_us(int rounds, F fn)
{
    std::vector<double> t;
    for (int i = 0; i < rounds; i++) {
        double s = now_us();
        if (fn(i) != 0)
            return -1;
        t.push_back(now_us() - s);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    std::string base = argc > 2 ? argv[2] : "/tmp";
    if (rounds < 1)
        rounds = 1;
    std::string tmpl = base + "/qvbench.XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return 1;
    std::string db = tmpl + "/ruzo.db";
    if (qvdb_init_file(db.c_str()) != 0)
        return fail("init");
    qvdb_close_all();

    // Alternating, so both see the same disk and cache state.
    std::vector<double> lib, raw;
    for (int i = 0; i < rounds; i++) {
        double s = now_us();
        if (lib_handler(db.c_str(), i % 64) != 0)
            return 1;
        double m = now_us();
        if (raw_handler(db.c_str(), (i + 32) % 64) != 0)
            return 1;
        lib.push_back(m - s);
        raw.push_back(now_us() - m);
    }
    std::sort(lib.begin(), lib.end());
    std::sort(raw.begin(), raw.end());
    double lib_us = lib[lib.size() / 2], raw_us = raw[raw.size() / 2];

    // The parts: the first call of a process (opening), a read on an open connection, a write.
    unsigned char row[kRow];
    double open_us = median_us(rounds, [&](int) {
        qvdb_close_all();
        return qvdb_read(db.c_str(), "camera", row, sizeof row, 1, 0);
    });
    double read_us = median_us(rounds, [&](int i) {
        return qvdb_read(db.c_str(), "camera", row, sizeof row, i % 64, 0);
    });
    double write_us = median_us(rounds, [&](int i) {
        std::memset(row, 0, sizeof row);
        int32_t ch = i % 64;
        std::memcpy(row, &ch, 4);
        return qvdb_write(db.c_str(), "camera", row, sizeof row);
    });
    double copy_us = median_us(rounds / 10 + 1, [&](int) {
        return qvdb_copy(db.c_str(), "camera", row, sizeof row, ~0ULL, 0);
    });
    qvdb_close_all();

    if (lib_us < 0 || raw_us < 0 || open_us < 0 || read_us < 0 || write_us < 0 || copy_us < 0)
        return 1;
    std::printf("handler work (open, read one row, write one row), median of %d:\n", rounds);
    std::printf("  qvdb          %9.1f us\n", lib_us);
    std::printf("  raw SQLite    %9.1f us\n", raw_us);
    std::printf("  ratio         %9.3f\n", lib_us / raw_us);
    std::printf("first call of a process (open + one read): %.1f us\n", open_us);
    std::printf("open cost per process (first call - warm read): %.1f us\n", open_us - read_us);
    std::printf("warm read of one row: %.1f us\n", read_us);
    std::printf("write of one row: %.1f us\n", write_us);
    std::printf("copy of one row to 64 channels: %.1f us\n", copy_us);
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return 0;
}
