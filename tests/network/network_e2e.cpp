/*
 * Places fixture files under the test root and turns the requests recorded during a test into
 * values that can be compared. put_file remembers each file it has written, and TearDown deletes
 * them before the base class tears down, so one test's files do not reach the next. op_logs and
 * notices decode payloads in the order sent, and kinds_of cuts log records down to their three
 * type numbers.
 */
#include "tests/network/network_e2e.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

void NetE2E::SetUp() { WebE2E::SetUp(); }

void NetE2E::TearDown()
{
    for (const std::string &f : files_)
        unlink(f.c_str());
    files_.clear();
    WebE2E::TearDown();
}

void NetE2E::put_file(const std::string &device_path, const std::string &content)
{
    std::string real = root->path(device_path);
    // Starts at 1 to skip the leading slash, then makes each parent folder in turn. The result of
    // mkdir is ignored, since most parents exist already; a real failure shows when the file is
    // opened.
    for (size_t i = 1; i < real.size(); i++)
        if (real[i] == '/') {
            std::string dir = real.substr(0, i);
            mkdir(dir.c_str(), 0755);
        }
    FILE *f = std::fopen(real.c_str(), "w");
    ASSERT_NE(f, nullptr) << real;
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    files_.push_back(real);
}

std::vector<op_log_info> NetE2E::op_logs()
{
    std::vector<op_log_info> out;
    for (const fc_request &r : requests(3485)) {
        op_log_info rec{};
        EXPECT_TRUE(payload_as(r, &rec));
        out.push_back(rec);
    }
    return out;
}

std::vector<std::string> NetE2E::notices()
{
    std::vector<std::string> out;
    for (const fc_request &r : requests(REQ_CONFIG_CHANGED)) {
        config_change_notice n{};
        EXPECT_TRUE(payload_as(r, &n));
        EXPECT_EQ(n.name[31], '\0');
        out.emplace_back(n.name, strnlen(n.name, sizeof n.name));
        // The rest of the 32 bytes is cleared.
        for (size_t i = out.back().size(); i < sizeof n.name; i++)
            EXPECT_EQ(n.name[i], '\0');
    }
    return out;
}

// Copies the bytes as they lie in memory, so the result is little-endian only on a little-endian
// host.
std::string le32(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

std::vector<op_kind> kinds_of(const std::vector<op_log_info> &logs)
{
    std::vector<op_kind> out;
    for (const op_log_info &l : logs)
        out.push_back({l.main_type, l.sub_type, l.param_type});
    return out;
}
