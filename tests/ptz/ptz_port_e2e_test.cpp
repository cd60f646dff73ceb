// Serial ports and stored speeds (database rows) and the camera's PTZ basic settings
// (through the core service), end to end.

#include <sqlite3.h>

#include "common/paths.h"
#include "platform/qvdb/qvdb_ptz.h"
#include "tests/ptz/ptz_e2e.h"

namespace {

using Port = PtzE2E;

// This is the database name the readers take as it stands. A raw sqlite3_open needs
// root->path(kDb) instead, as the last test of the file shows.
const char *kDb = qvpath::kDatabase;

// A fragment of a JSON object without its braces, so tests can put it between other keys. A key
// appended after it appears twice in the body, and the refusal cases count on the later value
// deciding.
const std::string kPortKeys = R"("connectType": 1, "baudRate": 9600, "dataBits": 8, "stopBits": 1,
    "parityType": 2, "protocol": 13, "address": 5)";

ptz_port_info port_row(int chn)
{
    // Reads the stored row into a buffer of 0x55 bytes, so a member the reader leaves alone shows
    // up as 1431655765 instead of a plausible 0. The check inside is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    ptz_port_info row;
    std::memset(&row, 0x55, sizeof row);
    EXPECT_EQ(read_ptz_port(kDb, &row, chn), 0);
    return row;
}

TEST_F(Port, SetWritesNotifiesAndLogsEachListedChannel)
{
    // Channel 70 is out of range. It is skipped without spoiling the request: channel 3 is stored
    // and the answer is still OK.
    expect_text(post("/6051", R"({"cnt": 2, "chnid": [3, 70], )" + kPortKeys + "}"), "OK");
    ptz_port_info want = {3, 9600, 8, 1, 2, 13, 5, 0, 1};
    ptz_port_info got = port_row(3);
    // Comparing the bytes of the whole row also pins the two members after the address, 0 and 1.
    EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0);
    auto reqs = requests();
    // One change notice and one log entry, in this order, show that channel 70 caused neither.
    EXPECT_EQ(codes_of(reqs), (std::vector<int>{REQ_PTZ_PORT_CHANGED, REQ_OP_LOG_ADD}));
    EXPECT_EQ(one_request<int32_t>(reqs, REQ_PTZ_PORT_CHANGED), 3);
    // Log entries carry the channel counted from one, so channel 3 is logged as 4.
    EXPECT_EQ(ptz_logs(reqs), (std::vector<ptz_log_entry>{{904, 4}}));

    // The request names the channel chnid, while the answer calls it camId.
    expect_json(post("/6050", R"({"chnid": 3})"), R"({"camId": 3, "connectType": 1, "baudRate": 9600, "dataBits": 8,
        "stopBits": 1, "parityType": 2, "protocol": 13, "address": 5})");
}

TEST_F(Port, CountBeyondTheListChangesNoOtherChannel)
{
    // With cnt 3 and a single list entry, only channel 5 may be written. Reading past the list
    // would give zeros, which is why channel 0 is checked below.
    expect_text(post("/6051", R"({"cnt": 3, "chnid": [5], )" + kPortKeys + "}"), "OK");
    EXPECT_EQ(port_row(5).baudRate, 9600);
    EXPECT_EQ(port_row(0).baudRate, 0) << "channel 0 was never named";
    // Here the count is the shorter side, so channel 7 stays unset. The channels used are the
    // first min(cnt, list length) entries.
    expect_text(post("/6051", R"({"cnt": 1, "chnid": [6, 7], )" + kPortKeys + "}"), "OK");
    EXPECT_EQ(port_row(7).baudRate, 0);
    // The notices follow the same rule: 5 from the first request, 6 from the second, none for 0 or
    // 7.
    EXPECT_EQ(records_of<int32_t>(requests(), REQ_PTZ_PORT_CHANGED), (std::vector<int32_t>{5, 6}));
}

TEST_F(Port, CheckRefusesTheWholeSet)
{
    const std::string list = R"("cnt": 1, "chnid": [1], )";
    // Each readable body breaks one rule. The overrides follow kPortKeys, so dataBits 9 replaces
    // the valid 8. Protocol 14, parity 3 and connect type 2 each lie one past a value that other
    // tests store. The later bodies leave out address, cnt or chnid in turn.
    const std::string bodies[] = {
        "{" + list + kPortKeys + R"(, "dataBits": 9})",
        "{" + list + kPortKeys + R"(, "dataBits": 4})",
        "{" + list + kPortKeys + R"(, "parityType": 3})",
        "{" + list + kPortKeys + R"(, "protocol": 14})",
        "{" + list + kPortKeys + R"(, "connectType": 2})",
        "{" + list + kPortKeys + R"(, "baudRate": -1})",
        "{" + list + kPortKeys + R"(, "address": "5"})",
        "{" + list + R"("connectType": 1, "baudRate": 9600, "dataBits": 8, "stopBits": 1, "parityType": 2, "protocol": 13})",
        R"({"chnid": [1], )" + kPortKeys + "}",
        R"({"cnt": 1, )" + kPortKeys + "}",
        "garbage",
    };
    for (const std::string &b : bodies) {
        SCOPED_TRACE(b);
        expect_silent(post("/6051", b));
    }
    // Checked once after the loop, so one stray notice or log entry from any of the bodies fails
    // the test.
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(port_row(1).baudRate, 0);
}

TEST_F(Port, GetFailures)
{
    // 64 and -1 lie just outside the channels 0 to 63. A number in quotes is not converted, and
    // camId is not accepted in place of chnid.
    for (const char *b : {R"({"chnid": 64})", R"({"chnid": -1})", R"({"chnid": "3"})", R"({"camId": 1})", "x", ""}) {
        SCOPED_TRACE(b);
        expect_json_error(post("/6050", b));
    }
    // A channel never set reads as zeros with its channel.
    expect_json(post("/6050", R"({"chnid": 9})"), R"({"camId": 9, "connectType": 0, "baudRate": 0, "dataBits": 0,
        "stopBits": 0, "parityType": 0, "protocol": 0, "address": 0})");
}

TEST_F(Port, SpeedsAreStoredUnderTheirChannel)
{
    // A channel without stored speeds reads as zeros rather than failing. The key is spelled
    // foucs_speed on both the read and the write, and clients depend on that spelling.
    expect_json(post("/6053", R"({"camId": 8})"),
                R"({"pan_speed": 0, "tilt_speed": 0, "zoom_speed": 0, "foucs_speed": 0})");
    expect_text(post("/6054", R"({"camId": 8, "pan_speed": 1, "tilt_speed": 2, "zoom_speed": 3, "foucs_speed": 4})"),
                "OK");
    // Speeds left out of the body are stored as 0; the row for channel 9 below holds only its pan
    // speed.
    expect_text(post("/6054", R"({"camId": 9, "pan_speed": 6})"), "OK");
    ptz_speed_info row;
    ASSERT_EQ(read_ptz_speed(kDb, &row, 8), 0);
    ptz_speed_info want = {8, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(&row, &want, sizeof row), 0);
    ASSERT_EQ(read_ptz_speed(kDb, &row, 9), 0);
    ptz_speed_info want9 = {9, 6, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&row, &want9, sizeof row), 0);
    // Channel 0 is where a write that lost its camId would land.
    ASSERT_EQ(read_ptz_speed(kDb, &row, 0), 0);
    EXPECT_EQ(row.pan, 0) << "nothing lands on channel 0";
    expect_json(post("/6053", R"({"camId": 8})"),
                R"({"pan_speed": 1, "tilt_speed": 2, "zoom_speed": 3, "foucs_speed": 4})");
    // Only the two writes are logged, as 8 + 1 and 9 + 1; the reads leave no entry.
    EXPECT_EQ(ptz_logs(requests()), (std::vector<ptz_log_entry>{{904, 9}, {904, 10}}));
}

TEST_F(Port, SpeedRefusals)
{
    // A fraction such as 1.5 is refused, not cut to 1; the tilt check on channel 1 at the end
    // would show the difference.
    for (const char *b : {R"({"camId": 64, "pan_speed": 1})", R"({"camId": -1})", R"({"pan_speed": 1, "camId": "1"})",
                          R"({"camId": 1, "tilt_speed": 1.5})", "zz"}) {
        SCOPED_TRACE(b);
        expect_silent(post("/6054", b));
    }
    // A refused speed read stays silent, unlike the port read, which answers with the JSON error.
    expect_silent(post("/6053", R"({"camId": 64})"));
    expect_silent(post("/6053", "["));
    EXPECT_TRUE(requests().empty());
    ptz_speed_info row;
    ASSERT_EQ(read_ptz_speed(kDb, &row, 1), 0);
    EXPECT_EQ(row.tilt, 0);
}

ptz_basic sample_basic()
{
    ptz_basic b;
    std::memset(&b, 0, sizeof b);
    // Fills the members through one pointer, so it relies on 17 int32 members lying next to each
    // other from status on. The values run from 100 in status and 101 in chnId to 116 in
    // fanWorkingMode, all different, so two swapped members are noticed. A member inserted among
    // them shifts every later value.
    int32_t *v = &b.status;
    for (int i = 0; i < 17; i++)
        v[i] = 100 + i;
    return b;
}

TEST_F(Port, BasicSettingsRead)
{
    ptz_basic b = sample_basic();
    // The mask is set in the reply but is missing from the expected JSON, because the read does
    // not report it.
    std::strcpy(b.channelMask, "111");
    answer(REQ_PTZ_BASIC_GET, fc_bytes(b));
    // The chnId in the answer is 101 from the reply, not the 77 that was asked for.
    expect_json(post("/5011", R"({"chnId": 77})"), R"({"status": 100, "chnId": 101, "zoomStatus": 102,
        "panTiltStatus": 103, "presetStatus": 104, "patrolStatus": 105, "patternStatus": 106, "autoScanStatus": 107,
        "presetFreezing": 108, "presetSpeed": 109, "manualSpeed": 110, "patrolRecovering": 111,
        "patrolRecoveryTime": 112, "focusMode": 113, "minFocusDistance": 114, "resumeTime": 115,
        "fanWorkingMode": 116})");
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_PTZ_BASIC_GET), 77) << "the channel goes as given";
}

TEST_F(Port, BasicSettingsSet)
{
    answer(REQ_PTZ_BASIC_SET, fc_bytes(int32_t{3}));
    // The status 9 in the body must not reach the service, and the mask is six characters longer
    // than the 64 that are kept. The answer reports the status 3 from the service's reply.
    expect_json(post("/5012", R"({"status": 9, "chnId": 101, "zoomStatus": 102, "panTiltStatus": 103,
        "presetStatus": 104, "patrolStatus": 105, "patternStatus": 106, "autoScanStatus": 107, "presetFreezing": 108,
        "presetSpeed": 109, "manualSpeed": 110, "patrolRecovering": 111, "patrolRecoveryTime": 112, "focusMode": 113,
        "minFocusDistance": 114, "resumeTime": 115, "fanWorkingMode": 116, "channelMask": ")" +
                               std::string(70, '1') + "\"}"),
                R"({"status": 3})");
    ptz_basic want = sample_basic();
    want.status = 0;
    // All 64 characters are expected in the record, with no terminator inside them.
    std::memset(want.channelMask, '1', 64);
    auto got = one_request<ptz_basic>(requests(), REQ_PTZ_BASIC_SET);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0) << "status 0, mask cut to 64";
}

TEST_F(Port, BasicSettingsFailures)
{
    for (const char *b : {"", "x", R"({"chnId": "2"})"}) {
        SCOPED_TRACE(b);
        expect_json_error(post("/5011", b));
        expect_json_error(post("/5012", b));
    }
    // JSON reads 1e3 as a floating-point number although its value is whole, so it is refused as
    // an integer.
    expect_json_error(post("/5012", R"({"chnId": 1, "focusMode": 1e3})"));
    EXPECT_TRUE(requests().empty());
    // Unanswered, or empty answers: the JSON error after the wait.
    expect_json_error(post("/5011", R"({"chnId": 2})"));
    expect_json_error(post("/5012", R"({"chnId": 2})"));
    // These 135 zero bytes must be turned down, not decoded as settings that are all zero.
    answer(REQ_PTZ_BASIC_GET, std::string(135, '\0'));
    answer(REQ_PTZ_BASIC_SET, "");
    expect_json_error(post("/5011", R"({"chnId": 2})"));
    expect_json_error(post("/5012", R"({"chnId": 2})"));
    // Two unanswered requests and two with unusable replies make four; the refused bodies above
    // never reached the service.
    EXPECT_EQ(requests().size(), 4u);
}

TEST_F(Port, AFailedDatabaseWriteIsNotAnsweredAsSuccess)
{
    // Another writer holds the database past the busy timeout: the writes fail.
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(root->path(kDb).c_str(), &raw), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, so other connections can still read but cannot
    // write until the ROLLBACK.
    ASSERT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Both answers are only collected while the lock is held and are checked after it is released,
    // so port_row can read the database normally at the end.
    CgiAnswer port = post("/6051", R"({"cnt": 1, "chnid": [4], )" + kPortKeys + "}");
    CgiAnswer tour = post("/6055", R"({"chn": 4, "tourid": 1, "rowsize": 1, "path": [{"preset": 3}]})");
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(raw);

    expect_text_error(port);
    expect_text_error(tour);
    // No notice, no request to the camera, no log record.
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(port_row(4).baudRate, 0);
}

} // namespace
