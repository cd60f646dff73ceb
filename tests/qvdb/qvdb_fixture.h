#pragma once
// A database file in a fresh temporary folder, removed with its folder afterwards.

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"

struct TempDb {
    std::string dir;
    std::string db;  // the path handed to the library
    TempDb()
    {
        char tmpl[] = "/tmp/qv.XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "";
        db = dir + "/mnt/nand/app/ruzo.db";
    }
    ~TempDb()
    {
        qvdb_close_all();
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(qv_path(dir.c_str()), ec);
    }
    const char *path() const { return db.c_str(); }

    // Rows stored in qv_rows, counted behind the library's back.
    int raw_count(const char *where = "1") const
    {
        if (access(qv_path(db.c_str()).c_str(), F_OK) != 0)
            return 0;  // never created: nothing stored
        sqlite3 *h = nullptr;
        int n = -1;
        if (sqlite3_open_v2(qv_path(db.c_str()).c_str(), &h, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            std::string sql = std::string("SELECT count(*) FROM qv_rows WHERE ") + where;
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(h);
        return n;
    }
};

// Whether this machine runs a forked child that starts a thread. Under qemu-user that needs
// one libc for the loader and the program (see cmake/armhf.cmake); a setup that breaks it
// fails these tests at once with a clear message instead of crashing inside them.
inline bool fork_and_threads_work()
{
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        errno = 0;
        int seen = -1;
        std::thread t([&] { seen = errno; });
        t.join();
        _exit(seen == 0 ? 0 : 1);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#define QVDB_NEED_FORK_AND_THREADS()                                                        \
    do {                                                                                    \
        if (!fork_and_threads_work())                                                       \
            GTEST_FAIL() << "forked children or threads crash on this machine (emulator)"; \
    } while (0)
