#pragma once
// The record module's end-to-end tests run on the shared fixture, with readers and writers
// of the rows they check.

#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb_camera.h"
#include "platform/qvdb/qvdb_record.h"
#include "tests/support/web_e2e.h"
#include "webcgi/frontend/answer.h"

class RecordE2E : public WebE2E {
protected:
    static constexpr const char *kDb = qvpath::kDatabase;

    record_param record(int chn)
    {
        record_param r;
        std::memset(&r, 0, sizeof r);
        EXPECT_EQ(read_record(kDb, &r, chn), 0);
        return r;
    }
    camera_param camera(int chn)
    {
        camera_param c;
        std::memset(&c, 0, sizeof c);
        EXPECT_EQ(read_camera(kDb, &c, chn), 0);
        return c;
    }
    void put(const record_param &r) { ASSERT_EQ(write_record(kDb, &r), 0); }
    void put(const camera_param &c) { ASSERT_EQ(write_camera(kDb, &c), 0); }

    // The operation-log records sent, in order.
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
};
