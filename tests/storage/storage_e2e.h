#pragma once
// The storage module's end-to-end tests run on the shared fixture.

#include <cstring>
#include <vector>

#include "common/paths.h"
#include "platform/qvdb/qvdb_storage.h"
#include "tests/support/web_e2e.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/storage/disk/StorageRecords.h"

class StorageE2E : public WebE2E {
protected:
    static constexpr const char *kDb = qvpath::kDatabase;
    const std::string kJsonError = "{status:\"CGI ERROR\"}";

    disk_info disk(int port)
    {
        disk_info r;
        std::memset(&r, 0, sizeof r);
        EXPECT_EQ(read_disk(kDb, &r, port), 0);
        return r;
    }
    void put(const disk_info &r) { ASSERT_EQ(write_disk(kDb, &r), 0); }
    std::vector<op_log_info> logs()
    {
        std::vector<op_log_info> out;
        for (const fc_request &r : requests(REQ_OP_LOG_ADD)) {
            op_log_info rec;
            EXPECT_TRUE(payload_as(r, &rec));
            out.push_back(rec);
        }
        return out;
    }
    static std::string word(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); }
};
