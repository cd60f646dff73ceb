#pragma once
// The network module's end-to-end tests: the shared fixture, fixture files under the root
// and readers of the rows and requests these pages touch.

#include <cstring>
#include <string>
#include <vector>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_network.h"
#include "tests/support/web_e2e.h"
#include "common/text.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/json.h"
#include "webcgi/network/network_records.h"
#include "webcgi/network/config_change.h"

class NetE2E : public WebE2E {
protected:
    const char *db = qvpath::kDatabase;

    void SetUp() override;
    void TearDown() override;

    // Writes a file at a device path under the root (folders made); removed after the test.
    void put_file(const std::string &device_path, const std::string &content);

    template <class T>
    T row(int (*reader)(const char *, T *))
    {
        T r;
        std::memset(&r, 0, sizeof r);
        EXPECT_EQ(reader(db, &r), 0);
        return r;
    }
    template <class T>
    void store(int (*writer)(const char *, const T *), const T &r)
    {
        ASSERT_EQ(writer(db, &r), 0);
    }

    // Answers only the next request of code (rules of earlier requests stay in front).
    void answer_next(int32_t code, const std::string &payload)
    {
        fc_rule r = fc_answer(code, payload);
        r.nth = static_cast<int32_t>(requests(code).size()) + 1;
        rule(r);
    }

    // The operation-log records sent, in order.
    std::vector<op_log_info> op_logs();
    // The group names of the change notices sent, in order.
    std::vector<std::string> notices();

private:
    std::vector<std::string> files_;
};

std::string le32(int32_t v);

// {main type, sub type, parameter type} of a record.
struct op_kind {
    int32_t main;
    int64_t sub;
    int32_t param;
    bool operator==(const op_kind &o) const { return main == o.main && sub == o.sub && param == o.param; }
};
std::vector<op_kind> kinds_of(const std::vector<op_log_info> &logs);
