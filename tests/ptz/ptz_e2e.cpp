/*
 * Turns the raw requests captured from a page into values the PTZ tests can compare, and checks
 * the answers they expect. The log and camera helpers decode payloads through the shared record
 * templates, so a payload of the wrong size already fails there. Mismatches are reported with
 * EXPECT, which marks the test as failed but lets it run on.
 */
#include "tests/ptz/ptz_e2e.h"

std::vector<int> codes_of(const std::vector<fc_request> &reqs)
{
    std::vector<int> out;
    for (const fc_request &r : reqs)
        out.push_back(r.code);
    return out;
}

std::vector<ptz_log_entry> ptz_logs(const std::vector<fc_request> &reqs)
{
    std::vector<ptz_log_entry> out;
    for (const op_log_info &log : records_of<op_log_info>(reqs, REQ_OP_LOG_ADD)) {
        EXPECT_EQ(log.main_type, 4);
        EXPECT_EQ(log.sub_type, PTZ_LOG_SUB);
        EXPECT_EQ(log.remote, 1);
        EXPECT_STREQ(log.user, "admin");
        EXPECT_STREQ(log.ip, "192.0.2.7");
        EXPECT_EQ(log.detail_len, 0);
        // The channel is kept as logged, counted from 1, so callers compare with their channel
        // plus one.
        out.push_back({log.param_type, log.chnid});
    }
    return out;
}

ipc_common_param camera_param(const std::vector<fc_request> &reqs)
{
    return one_request<ipc_common_param>(reqs, REQ_CAMERA_PARAM_SET);
}

void expect_camera_param(const ipc_common_param &p, int chn, const char *key, const char *value)
{
    ipc_common_param want;
    // Clearing the whole record makes the byte comparison strict: the unused fields and the bytes
    // behind each string's end must be zero in the request too.
    std::memset(&want, 0, sizeof want);
    want.id = chn;
    std::strcpy(want.httpname, "vsetting.html");
    std::strcpy(want.key, key);
    std::strcpy(want.value, value);
    EXPECT_EQ(std::memcmp(&p, &want, sizeof want), 0)
        << "id " << p.id << " page '" << p.pagename << "' http '" << p.httpname << "' key '" << p.key << "' value '"
        << p.value << "' flag " << p.flag;
}

void expect_json_error(const CgiAnswer &a)
{
    EXPECT_EQ(a.headers, kJsonHeader);
    EXPECT_EQ(a.body, kJsonError);
}

void expect_text_error(const CgiAnswer &a)
{
    EXPECT_EQ(a.headers, kTextHeader);
    EXPECT_EQ(a.body, kTextError);
}

ptz_action make_action(int32_t chn, int32_t action, int32_t preset, const std::array<int32_t, 4> &speeds,
                       int32_t fisheye, int32_t stream)
{
    ptz_action a;
    // Callers compare this record with memcmp, so any padding has to be zero as well.
    std::memset(&a, 0, sizeof a);
    a.channel = chn;
    a.action = action;
    a.preset = preset;
    a.panSpeed = speeds[0];
    a.tiltSpeed = speeds[1];
    a.zoomSpeed = speeds[2];
    a.focusSpeed = speeds[3];
    a.fisheyeType = fisheye;
    a.streamId = stream;
    return a;
}
