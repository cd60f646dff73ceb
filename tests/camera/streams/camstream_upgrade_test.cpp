// Batch camera firmware upgrade end to end, the upload through the real upload road, and a
// scenario across the streams, calendar, readdressing and upgrade resources.

#include <dirent.h>

#include <cstring>

#include "tests/camera/params/camparam_e2e.h"
#include "tests/support/multipart_builder.h"
#include "webcgi/camera/streams/stream_handlers.h"

namespace {

// Posts to the upgrade resources 2078 to 2082 and checks the text that comes back as well as the
// request records that went out. A test registers a reply with answer(), posts, then reads
// requests(); a reply serves one request, so it is registered again before the next post that
// needs it. Requests pile up during a test, so an unchanged count shows that nothing was sent.
// Channel masks appear in two forms, a 64-bit number and a text whose first character is channel
// 0. post_image() sends a real multipart file, and tmp_uploads() then shows whether any of it
// stayed behind.
class CamUpgrade : public CamParam {
protected:
    CgiAnswer post_image(const std::string &query)
    {
        CgiRequest up;
        up.method = "POST";
        up.path = "/2079";
        up.query = query;
        up.cookie = "sessionId=" + sid;
        up.content_type = multipart_content_type("Bnd");
        // The bytes are filler, but the file name matters: tmp_uploads() looks for ipc.bin among
        // what is left behind.
        up.body = multipart_body("Bnd", {{"file", "ipc.bin", std::string(3000, '\x5a'), "application/octet-stream", ""}});
        up.env.push_back({"QV_SIM_TIME_DIVISOR", "1000"});
        return split_answer(run_cgi(*root, up).out);
    }
    // Files left in the mapped /tmp, the test's own socket and database aside.
    std::vector<std::string> tmp_uploads()
    {
        std::vector<std::string> names;
        DIR *d = opendir(root->path("/tmp").c_str());
        // A /tmp that cannot be opened counts as holding no files.
        if (!d)
            return names;
        while (dirent *e = readdir(d))
            if (std::strstr(e->d_name, "upload") || std::strstr(e->d_name, "ipc.bin"))
                names.push_back(e->d_name);
        closedir(d);
        return names;
    }
};

std::string mask_text(std::initializer_list<int> ones)
{
    // Character n stands for channel n, so {1} gives 01 followed by 62 zeros. The index is not
    // checked here: it must be 0 to 63.
    std::string t(64, '0');
    for (int n : ones)
        t[n] = '1';
    return t;
}

TEST_F(CamUpgrade, UploadUpgradeMasksAndAnswer)
{
    // Mask texts are read from the left, lowest channel first: 1010 sets bits 0 and 2, giving 5.
    // The reset mask goes out inverted, so 0010 clears bit 2 alone and an empty text leaves all 64
    // bits set.
    struct {
        const char *chn, *reset;
        uint64_t mask, resetbits;
    } cases[] = {
        {"1010", "0010", 5, ~uint64_t{4}},
        {"1", "", 1, ~uint64_t{0}},
        {"", "1", 0, ~uint64_t{1}},
    };
    for (auto &c : cases) {
        answer(REQ_CAMERA_UPGRADE_START, bytes_of(int32_t{0}));
        expect_json(post("/2078", std::string(R"({"chnMask": ")") + c.chn + R"(", "resetMask": ")" + c.reset +
                                      R"(", "fileSize": 123456})"),
                    R"({"res": 0})");
        camera_batch_upgrade_req r{};
        ASSERT_TRUE(payload_as(requests(REQ_CAMERA_UPGRADE_START).back(), &r));
        EXPECT_EQ(r.chn_mask, c.mask) << c.chn;
        EXPECT_EQ(r.reset, c.resetbits) << c.reset;
        EXPECT_EQ(r.file_size, 123456);
        EXPECT_EQ(r.url[0], '\0');
    }
    // The loop has already sent its own requests, so the two refusals below are measured against
    // this count.
    size_t sent = requests(REQ_CAMERA_UPGRADE_START).size();
    expect_json_error(post("/2078", "x"));
    expect_json_error(post("/2078", R"({"fileSize": "big"})"));
    EXPECT_EQ(requests(REQ_CAMERA_UPGRADE_START).size(), sent);
    // A short answer: the decoder's JSON error; none at all: the handler's.
    answer(REQ_CAMERA_UPGRADE_START, std::string(2, '\0'));
    expect_json_error(post("/2078", "{}"));
    expect_json_error(post("/2078", "{}"));
}

TEST_F(CamUpgrade, OnlineUpgradeChecksTheAddressAndListsStates)
{
    camera_batch_upgrade_status st{};
    // Channels 32 and 33 lie above the low 32 bits. The JSON answer shows chnid 0 for this mask,
    // while its states and mask text still cover both channels.
    st.chn_mask = uint64_t{3} << 32;
    st.status[32] = 4;
    st.status[33] = 9;
    answer(REQ_CAMERA_ONLINE_UPGRADE_START, bytes_of(st));
    expect_json(post("/2080", R"({"chnAry": [0, 2, 70, -1], "reset": -1, "url": "https://example.com/fw.bin"})"),
                std::string(R"({"chnid": 0, "status": [4, 9], "chnMask": ")") + mask_text({32, 33}) + "\"}");
    // Channels 70 and -1 have no bit in a 64-bit mask and drop out; 0 and 2 remain, 1 + 4 = 5.
    auto r = one_request<camera_batch_upgrade_req>(requests(), REQ_CAMERA_ONLINE_UPGRADE_START);
    EXPECT_EQ(r.chn_mask, 5u);
    EXPECT_EQ(r.reset, ~uint64_t{0}) << "sign-extended";
    EXPECT_STREQ(r.url, "https://example.com/fw.bin");
    EXPECT_STREQ(r.path, "/dev/shm/updateIPCFM.bin");

    // 7 + 120 = 127 characters are still accepted; with one more the address is refused in the
    // loop below.
    std::string longest = "http://" + std::string(120, 'a');
    EXPECT_TRUE(cam_upgrade_url_ok(longest.c_str()));
    for (std::string bad : {std::string("ftp://x/y"), std::string("http://a b"), std::string(""),
                            std::string("http://x\x01"), longest + "a", std::string("file:///etc/passwd")})
        expect_json_error(post("/2080", R"({"chnAry": [1], "reset": 0, "url": ")" + bad + "\"}"));
    expect_json_error(post("/2080", R"({"chnAry": [1], "reset": 0})"));
    // No reply is registered for the bad addresses, so a request that did go out could end in an
    // error as well. The count tells a refusal from that.
    EXPECT_EQ(requests(REQ_CAMERA_ONLINE_UPGRADE_START).size(), 1u) << "refused addresses are not sent";
}

TEST_F(CamUpgrade, UploadStatusLinesThroughTheUploadRoadAndStop)
{
    camera_batch_upgrade_status st{};
    st.chn_mask = 5;
    st.status[0] = 3;
    st.status[2] = 7;
    answer(REQ_CAMERA_UPGRADE_STATUS_GET, bytes_of(st));
    CgiAnswer a = post_image("a=1");
    // A status line appears only for a channel whose mask bit is set: 5 is bits 0 and 2, so
    // channel 1 has none.
    expect_text(a, "chnid=5\r\nstatus0=3\r\nstatus2=7\r\nchnMask=1010" + std::string(60, '0') + "\r\n");
    auto reqs = requests(REQ_CAMERA_UPGRADE_STATUS_GET);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].payload.size(), 0u);
    EXPECT_TRUE(tmp_uploads().empty());

    // The whole mask as a signed number.
    st.chn_mask = uint64_t{1} << 63;
    // status[0] and status[2] still hold 3 and 7 from above, but their bits are now clear, so no
    // lines are expected for them.
    st.status[63] = 1;
    answer(REQ_CAMERA_UPGRADE_STATUS_GET, bytes_of(st));
    expect_text(post("/2079", "temp & "), "chnid=-9223372036854775808\r\nstatus63=1\r\nchnMask=" +
                                              mask_text({63}) + "\r\n");
    // Eight bytes would fill the mask alone, which is less than a whole status record.
    answer(REQ_CAMERA_UPGRADE_STATUS_GET, std::string(8, '\0'));
    expect_text(post("/2079", "temp & "), "CGI ERROR");

    expect_silent(post("/2081", R"({"stop": 1})"));
    EXPECT_EQ(int_at(requests(REQ_CAMERA_UPGRADE_STOP).at(0), 0), 1);
    expect_silent(post("/2081", "no"));
    // Both posts are silent, so the count is what shows that a body that is not JSON sends no
    // stop.
    EXPECT_EQ(requests(REQ_CAMERA_UPGRADE_STOP).size(), 1u);

    expect_text(post("/2082", "temp & a=1"), "CGI SUCCESS");
    expect_text(post("/2082", ""), "CGI ERROR");
}

TEST_F(CamUpgrade, Scenario)
{
    ipc_stream_info s{};
    s.chn = 1;
    s.main.res[0] = {1920, 1080};
    s.main.curWidth = 1920;
    s.main.curHeight = 1080;
    answer(REQ_CAMERA_STREAM_GET, bytes_of(s));
    CgiAnswer got = post("/2009", R"({"chnid": 1})");
    EXPECT_NE(got.body.find("\"curRes\""), std::string::npos) << got.body;

    answer(REQ_CAMERA_STREAM_SET, bytes_of(uint64_t{2}));
    expect_json(post("/2010", R"({"id": 1, "mainFramerate": 15, "mainBitrate": 2048, "mainResWidth": 1920,
      "mainResHeight": 1080, "subEnable": 0, "audioEnable": 1})"),
                R"({"res": ")" + mask_text({1}) + "\"}");
    // 0x1c is binary 11100, bits 2, 3 and 4: the same channels that chans switches on.
    answer(REQ_CAMERA_STREAM_SET, bytes_of(uint64_t{0x1c}));
    expect_json(post("/2030", R"({"chans": [0, 0, 1, 1, 1], "mainFramerate": 15})"),
                R"({"res": ")" + mask_text({2, 3, 4}) + "\"}");

    record_calendar_days days{};
    days.day[9] = 1;
    answer(REQ_RECORD_CALENDAR_GET, bytes_of(days));
    got = post("/2013", R"({"time": "2026-12-01 00:00:00", "chnid": 1, "streamType": 0})");
    // day[9] is the tenth entry; one bracket, ten digits and ten commas make the 21 characters
    // compared.
    EXPECT_EQ(got.body.substr(0, 21), "[0,0,0,0,0,0,0,0,0,1,") << got.body;

    answer(REQ_CAMERA_NETWORK_SET, bytes_of(int32_t{0}));
    expect_json(post("/2011", R"({"macAddr": "m", "oldIpcAddr": "a", "newIpcAddr": "b", "netmask": "c",
      "gateway": "d", "primaryDNS": "e", "port": 80, "username": "u", "password": "p", "protocol": 1})"),
                R"({"resultString": "OK"})");
    // This OK comes without a registered reply; the result for each camera is fetched afterwards
    // through 2033.
    expect_text(post("/2032", R"({"cnt": 2, "oIPCAddr": [{"macAddr": "m1"}, {"macAddr": "m2"}]})"), "OK");
    ipc_network_batch_result res{};
    res.count = 2;
    qv_copy_text(res.entry[0].mac, "m1");
    qv_copy_text(res.entry[1].mac, "m2");
    res.entry[1].result = 1;
    answer(REQ_CAMERA_NETWORK_BATCH_RESULT_GET, bytes_of(res));
    expect_json(post("/2033", ""), R"({"IPC": [{"mac": "m1", "result": 0}, {"mac": "m2", "result": 1}]})");

    answer(REQ_CAMERA_UPGRADE_START, bytes_of(int32_t{0}));
    expect_json(post("/2078", R"({"chnMask": "01", "resetMask": "", "fileSize": 3000})"), R"({"res": 0})");
    camera_batch_upgrade_status st{};
    st.chn_mask = 2;
    st.status[1] = 100;
    answer(REQ_CAMERA_UPGRADE_STATUS_GET, bytes_of(st));
    expect_text(post_image(""), "chnid=2\r\nstatus1=100\r\nchnMask=" + mask_text({1}) + "\r\n");
    expect_text(post("/2082", "temp"), "CGI SUCCESS");
    // The earlier reply with this record is used up, so it is registered again for the other
    // request code. The JSON status list is packed: channel 1 is its first entry, not its second.
    answer(REQ_CAMERA_ONLINE_UPGRADE_START, bytes_of(st));
    expect_json(post("/2080", R"({"chnAry": [1], "reset": 0, "url": "http://192.0.2.1/fw.bin"})"),
                R"({"chnid": 2, "status": [100], "chnMask": ")" + mask_text({1}) + "\"}");
    expect_silent(post("/2081", R"({"stop": 1})"));
    EXPECT_EQ(requests(REQ_CAMERA_UPGRADE_STOP).size(), 1u);
    EXPECT_TRUE(tmp_uploads().empty());
}

} // namespace
