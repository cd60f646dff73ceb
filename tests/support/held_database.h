#pragma once
// Another writer holding a database file past the busy timeout for the scope: every write
// of a page to that file fails, reads still work.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

struct HeldDatabase {
    sqlite3 *raw = nullptr;
    explicit HeldDatabase(const std::string &file)
    {
        EXPECT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~HeldDatabase()
    {
        sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    HeldDatabase(const HeldDatabase &) = delete;
    HeldDatabase &operator=(const HeldDatabase &) = delete;
};
