#pragma once
// The storage module's end-to-end tests run on the record module's fixture (the shared
// fixture with row readers and the operation-log records sent).

#include <cstring>
#include <string>

#include "platform/qvdb/qvdb_storage.h"
#include "tests/record/record_e2e.h"
#include "webcgi/storage/storage_records.h"

class StorageE2E : public RecordE2E {
protected:
    const std::string kJsonError = "{status:\"CGI ERROR\"}";

    void expect_json_error(const CgiAnswer &a)
    {
        EXPECT_EQ(a.headers, kJsonHeader);
        EXPECT_EQ(a.body, kJsonError);
    }

    disk_info disk(int port)
    {
        disk_info r;
        std::memset(&r, 0, sizeof r);
        EXPECT_EQ(read_disk(kDb, &r, port), 0);
        return r;
    }
    void put(const disk_info &r) { ASSERT_EQ(write_disk(kDb, &r), 0); }
    using RecordE2E::put;
    static std::string word(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); }
};
