// The system module's frame in process, the session store's and the login guard's
// arithmetic, and the digest rules.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/fileio.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_system.h"
#include "tests/support/test_root.h"
#include "tests/system/system_rows.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/gate.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/frontend/session.h"
#include "webcgi/system/system.h"
#include "webcgi/system/login_guard.h"

namespace {

TEST(SystemFrame, RowsKeepTheTableOrderAndTheirRights)
{
    const cgi_module &m = system_module;
    // at only moves forward, so the module's rows must appear in the same order as in kSystemRows,
    // with gaps allowed. If "/1000" is followed by "/1005", at goes from 0 to 5; a "/1003" after
    // that runs to the end of the table and fails.
    size_t at = 0;
    for (int i = 0; i < m.resource_count; ++i) {
        const WebResEntry &e = m.resources[i];
        while (at < std::size(kSystemRows) && std::strcmp(kSystemRows[at].path, e.path) != 0)
            ++at;
        ASSERT_LT(at, std::size(kSystemRows)) << e.path << " is out of order or not in the table";
        EXPECT_EQ(e.right, kSystemRows[at].right) << e.path;
        EXPECT_NE(e.handler, nullptr) << e.path;
    }
    // Answers without a decoder yet are listed, so their codes never reach another decoder.
    EXPECT_EQ(m.answer_count, 18);
}

// The recorder-upgrade status is the flag: 0 reads as success, others pass unchanged, and an
// answer too short to hold it leaves the flag.
TEST(SystemFrame, UpgradeStatusBecomesTheFlag)
{
    // The first four bytes are read as a signed number, low byte first: ff ff ff ff gives -1, and
    // the fifth byte 09 is ignored. Both 0 and 1 end as flag 1. The strings get an explicit length
    // because they contain zero bytes.
    struct Case {
        std::string payload;
        int flag;
    } cases[] = {
        {std::string(4, '\0'), 1},
        {std::string("\x01\x00\x00\x00", 4), 1},
        {std::string("\xff\xff\xff\xff", 4), -1},
        {std::string("\x05\x00\x00\x00\x09", 5), 5},
        {std::string("\x05\x00", 2), 0},
        {"", 0},
    };
    for (const Case &c : cases) {
        // Reset before each case, so that a 0 afterwards means the callback left the flag alone.
        g_callback_done.store(0);
        sock_msg_head head{};
        head.code = 6713;
        head.len = static_cast<uint32_t>(c.payload.size());
        on_system_ipc_callback(0, &head, c.payload.data());
        EXPECT_EQ(g_callback_done.load(), c.flag) << c.payload.size();
    }
    g_callback_done.store(0);
    sock_msg_head head{};
    head.code = 6713;
    on_system_ipc_callback(0, &head, nullptr);
    EXPECT_EQ(g_callback_done.load(), 0) << "no payload: nothing happens";
    // The same four zero bytes would set the flag to 1 under code 6713, so the 0 shows that the
    // code is looked at before the payload.
    head.code = 8505;  // not the module's
    head.len = 4;
    on_system_ipc_callback(0, &head, "\0\0\0\0");
    EXPECT_EQ(g_callback_done.load(), 0);
}

TEST(UserDigest, FormAndComparison)
{
    EXPECT_TRUE(user_digest_valid("0123456789abcdefABCDEF0123456789"));
    // Empty, one digit short, one too many, a letter beyond f, and a leading space in a text of
    // the right length.
    for (const char *bad : {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
                            "0123456789abcdef0123456789abcdeg", " 123456789abcdef0123456789abcdef"})
        EXPECT_FALSE(user_digest_valid(bad)) << bad;
    EXPECT_TRUE(user_digest_equal("ABCDEF0123456789abcdef0123456789", "abcdef0123456789ABCDEF0123456789"));
    // Only the last digit differs, so a comparison that stops early would be noticed.
    EXPECT_FALSE(user_digest_equal("abcdef0123456789abcdef0123456789", "abcdef0123456789abcdef012345678a"));
    // Two empty texts do not match, so a row without a digest cannot be matched by an empty one.
    EXPECT_FALSE(user_digest_equal("", ""));
    // 32 digits and the closing zero.
    char out[33];
    ASSERT_EQ(user_digest_store(out, "ABCDEF0123456789ABCDEF0123456789"), 0);
    EXPECT_STREQ(out, "abcdef0123456789abcdef0123456789");
}

// Each test gets its own root and therefore an empty store. root must stay declared before path,
// because members are initialized in that order and path is made from root.
class Store : public ::testing::Test {
protected:
    TestRoot root;
    std::string path = root.path("/var/run/store");
};

// A record whose last use is far in the past (INT64_MIN) was never dropped, and computing its
// idle time overflowed.
TEST_F(Store, SessionWithExtremeLastUseIsDropped)
{
    char a[CGI_SESSION_ID_LEN + 1], b[CGI_SESSION_ID_LEN + 1];
    ASSERT_EQ(cgi_session_create(path.c_str(), "a", 1, 0, 1000, a), 0);
    ASSERT_EQ(cgi_session_create(path.c_str(), "b", 2, 0, 1000, b), 0);
    std::string bytes;
    ASSERT_EQ(qv_read_file(path.c_str(), &bytes), 0);
    std::vector<cgi_session> rows(bytes.size() / sizeof(cgi_session));
    ASSERT_EQ(rows.size(), 2u);
    std::memcpy(rows.data(), bytes.data(), bytes.size());
    // At time 1000 the idle time 1000 - INT64_MIN does not fit into 64 bits. The other record
    // takes the opposite extreme, a last use far in the future, and must be refused as well.
    rows[0].last_use = INT64_MIN;
    rows[1].last_use = INT64_MAX;
    ASSERT_EQ(qv_write_file(path.c_str(), rows.data(), bytes.size(), 0600), 0);

    EXPECT_EQ(cgi_session_validate(path.c_str(), a, 1000, nullptr), -1);
    EXPECT_EQ(cgi_session_validate(path.c_str(), b, 1000, nullptr), -1);
    char c[CGI_SESSION_ID_LEN + 1];
    ASSERT_EQ(cgi_session_create(path.c_str(), "c", 3, 0, 1000, c), 0);
    ASSERT_EQ(qv_read_file(path.c_str(), &bytes), 0);
    // Creating c drops the INT64_MIN record. The two that remain are c and the INT64_MAX record,
    // which is still stored although it does not validate.
    EXPECT_EQ(bytes.size(), 2 * sizeof(cgi_session)) << "the INT64_MIN record is gone";
    EXPECT_EQ(cgi_session_validate(path.c_str(), c, 1000, nullptr), 0);
}

TEST_F(Store, LimitedSessionEndsWhateverItsUse)
{
    char id[CGI_SESSION_ID_LEN + 1];
    // Made at 1000 for 600 seconds, so it ends at 1600. The touch at 1599 still works but does not
    // move the end, and 1600 itself is already too late.
    ASSERT_EQ(cgi_session_create_for(path.c_str(), "temp", CGI_SESSION_NO_ROW, 2, 1000, 600, id), 0);
    EXPECT_EQ(cgi_session_touch(path.c_str(), id, 1300, nullptr), 0);
    EXPECT_EQ(cgi_session_touch(path.c_str(), id, 1599, nullptr), 0);
    EXPECT_EQ(cgi_session_touch(path.c_str(), id, 1600, nullptr), -1);
    // INT64_MAX - 10 + 600 would overflow, so no session is made.
    EXPECT_EQ(cgi_session_create_for(path.c_str(), "x", 1, 0, INT64_MAX - 10, 600, id), -1);
}

TEST_F(Store, SessionsOfAUserEndButTheKeptOne)
{
    char a[CGI_SESSION_ID_LEN + 1], b[CGI_SESSION_ID_LEN + 1], other[CGI_SESSION_ID_LEN + 1];
    ASSERT_EQ(cgi_session_create(path.c_str(), "u", 4, 1, 1000, a), 0);
    ASSERT_EQ(cgi_session_create(path.c_str(), "u", 4, 1, 1000, b), 0);
    ASSERT_EQ(cgi_session_create(path.c_str(), "v", 5, 1, 1000, other), 0);
    // Sessions are ended by the user's row number: a goes, b is the one to keep, and the session
    // of row 5 is not touched. With a null id, as in the second call, none of the user's sessions
    // is kept.
    ASSERT_EQ(cgi_session_delete_user(path.c_str(), 4, b), 0);
    EXPECT_EQ(cgi_session_validate(path.c_str(), a, 1000, nullptr), -1);
    EXPECT_EQ(cgi_session_validate(path.c_str(), b, 1000, nullptr), 0);
    EXPECT_EQ(cgi_session_validate(path.c_str(), other, 1000, nullptr), 0);
    ASSERT_EQ(cgi_session_delete_user(path.c_str(), 4, nullptr), 0);
    EXPECT_EQ(cgi_session_validate(path.c_str(), b, 1000, nullptr), -1);
}

TEST_F(Store, GuardLocksAtTheLimitForAWindow)
{
    auto kind = login_guard_kind::name_at_address;
    // Four failures stay below the limit of 5. The fifth, at 1004, locks until 1904, and
    // login_guard_locked returns the seconds left: 900 at 1004, 1 at 1903 and 0 at 1904.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(login_guard_fail(path.c_str(), kind, "a\nu", 5, 1000 + i), 0);
    EXPECT_EQ(login_guard_locked(path.c_str(), kind, "a\nu", 1004), 0);
    ASSERT_EQ(login_guard_fail(path.c_str(), kind, "a\nu", 5, 1004), 0);
    EXPECT_EQ(login_guard_locked(path.c_str(), kind, "a\nu", 1004), 900);
    EXPECT_EQ(login_guard_locked(path.c_str(), kind, "a\nv", 1004), 0);
    EXPECT_EQ(login_guard_locked(path.c_str(), login_guard_kind::address, "a\nu", 1004), 0) << "kinds are apart";
    EXPECT_EQ(login_guard_locked(path.c_str(), kind, "a\nu", 1903), 1);
    EXPECT_EQ(login_guard_locked(path.c_str(), kind, "a\nu", 1904), 0);

    // Failures spread wider than the window never lock.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(login_guard_fail(path.c_str(), kind, "b", 5, 10000 + i * 300), 0);
    // The ten failures run from 10000 to 12700. Any 900 seconds hold at most four of them, below
    // the limit of 5.
    EXPECT_EQ(login_guard_locked(path.c_str(), kind, "b", 13000), 0);
    // Four failures, a clear and one more failure make five in all, but only the last one counts.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(login_guard_fail(path.c_str(), kind, "c", 5, 20000), 0);
    ASSERT_EQ(login_guard_clear(path.c_str(), kind, "c"), 0);
    ASSERT_EQ(login_guard_fail(path.c_str(), kind, "c", 5, 20000), 0);
    EXPECT_EQ(login_guard_locked(path.c_str(), kind, "c", 20000), 0) << "cleared by a success";

    // A link is unknown until it is used, then remembered for 86400 seconds: from 5000 up to
    // 91399, and no longer at 91400.
    EXPECT_FALSE(login_guard_link_seen(path.c_str(), "t=1", 5000));
    ASSERT_EQ(login_guard_link_use(path.c_str(), "t=1", 5000), 0);
    EXPECT_TRUE(login_guard_link_seen(path.c_str(), "t=1", 5000 + 86399));
    EXPECT_FALSE(login_guard_link_seen(path.c_str(), "t=1", 5000 + 86400));
}

} // namespace

namespace {

// The gate's view of the current user, in process: the channels of the remote texts, the
// rights of the row's words.
TEST(CurrentUser, ChannelsAndRightsComeFromTheRow)
{
    TestRoot root;
    setenv("QV_SIM_ROOT", root.dir.c_str(), 1);  // read once, here first
    ASSERT_EQ(qv_mkdirs(root.path("/mnt/nand/app").c_str()), 0);
    ASSERT_EQ(qvdb_init_file(qvpath::kDatabase), 0);
    user_info row;
    std::memset(&row, 0, sizeof row);
    row.id = 3;
    row.enable = 1;
    row.type = 1;
    qv_copy_text(row.name, "viewer");
    qv_copy_text(row.remoteliveview, "0101");
    qv_copy_text(row.remoteplayback, "1");
    // Only the live view right is given. The row also has a playback text, which keeps the rights
    // and the channels apart in the checks below.
    row.remote_rights[static_cast<int>(web_right::live_view)] = 1;
    ASSERT_EQ(write_user(qvpath::kDatabase, &row), 0);
    char sid[CGI_SESSION_ID_LEN + 1];
    ASSERT_EQ(cgi_session_create(nullptr, "viewer", 3, 1, 0, sid), 0);
    // A row made for this test alone. Its handler does nothing, as only the gate's decision and
    // the user it leaves behind matter.
    static const WebResEntry kRows[] = {{"/9100", [](char *) {}, web_right::live_view}};
    ASSERT_EQ(WebResRegister(kRows, 1), 0);

    // Whatever the gate may write to cgiOut is thrown away.
    cgiOut = std::fopen("/dev/null", "w");
    setenv("HTTP_COOKIE", (std::string("sessionId=") + sid).c_str(), 1);
    cgiReadEnvironment();
    ASSERT_EQ(cgi_access_gate("/9100", 0), CGI_GATE_PASS);
    EXPECT_TRUE(cgi_user_has_right(web_right::live_view));
    EXPECT_FALSE(cgi_user_has_right(web_right::playback));
    EXPECT_FALSE(cgi_user_has_right(web_right::administrator));
    EXPECT_TRUE(cgi_user_has_right(web_right::any_session));
    // "0101" opens channels 1 and 3; channel 4 lies beyond the text, and -1 and 64 must not be
    // looked up in it. Playback of channel 0 is allowed although the user lacks the playback
    // right: cgi_user_may_channel answers for the channel only, and the right has to be asked for
    // separately.
    const struct {
        cgi_channel_use use;
        int chn;
        bool may;
    } cases[] = {
        {cgi_channel_use::live_view, 0, false}, {cgi_channel_use::live_view, 1, true},
        {cgi_channel_use::live_view, 3, true},  {cgi_channel_use::live_view, 4, false},
        {cgi_channel_use::live_view, 63, false}, {cgi_channel_use::live_view, 64, false},
        {cgi_channel_use::live_view, -1, false}, {cgi_channel_use::playback, 0, true},
        {cgi_channel_use::playback, 1, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cgi_user_may_channel(c.use, c.chn), c.may) << c.chn;

    // Playback of channel 0 was allowed just before, so the refusal can only come from the cleared
    // session.
    cgi_clear_current_session();
    EXPECT_FALSE(cgi_user_may_channel(cgi_channel_use::playback, 0)) << "no user, no channel";
    // The registered row, cgiOut, the cookie variable and the open databases belong to the whole
    // process, so they are put back for the tests that follow.
    WebResUnregister(kRows, 1);
    std::fclose(cgiOut);
    cgiOut = nullptr;
    unsetenv("HTTP_COOKIE");
    qvdb_close_all();
}

} // namespace
