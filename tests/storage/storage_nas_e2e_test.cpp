// Network disks, disk removal, the recycle mode and S.M.A.R.T., end to end.

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"

#include "platform/qvfs/qvfs.h"
#include "webcgi/frontend/json.h"
#include "tests/storage/storage_e2e.h"
#include "webcgi/storage/storage_nas.h"

namespace {

// Runs the pages as whole requests: a test sets what the core will answer, posts a body, then
// checks the reply, the requests the core received, the disk rows and the operation log. Answers
// have to be set before the post, because a request without one is treated as a core that stays
// silent. Requests, rows and log records add up over a test, so later checks index or count from
// its beginning. The helpers build a row to store and unpack ports and log details from the raw
// records.
class Nas : public StorageE2E {
protected:
    // Builds the row in memory; a test stores it with put(). It starts enabled and in group 4, so
    // a later 0 in either field shows that a page changed it.
    disk_info nas_row(int port, int type, const char *address, const char *password)
    {
        disk_info r;
        std::memset(&r, 0, sizeof r);
        r.id = port;
        r.enable = 1;
        r.type = type;
        r.property = 1;
        r.group = 4;
        qv_copy_text(r.address, address);
        qv_copy_text(r.directory, "/rec");
        qv_copy_text(r.password, password);
        return r;
    }
    // The network-disk detail of a record, after its head of the given detail type.
    static nas_log_detail detail_of(const op_log_info &rec, int32_t type = STORAGE_LOG_DETAIL_NAS)
    {
        // The detail is a plain byte buffer, so head and body are copied out instead of being read
        // through a cast pointer that might be misaligned.
        qvfs_detail_head head;
        std::memcpy(&head, rec.detail, sizeof head);
        EXPECT_EQ(head.type, type);
        EXPECT_EQ(head.len, static_cast<int32_t>(sizeof(nas_log_detail)));
        // Two lengths have to agree: head.len counts the body alone, detail_len counts head and
        // body together.
        EXPECT_EQ(rec.detail_len, static_cast<int32_t>(sizeof head + sizeof(nas_log_detail)));
        nas_log_detail d;
        std::memcpy(&d, rec.detail + sizeof head, sizeof d);
        return d;
    }
    // The ports of the one request of code.
    std::vector<int32_t> ports_sent(int code)
    {
        nas_port_list l = one_request<nas_port_list>(requests(), code);
        // The count comes out of the sent bytes, so it is held to the array's bounds before it is
        // used as an end pointer; a negative one gives an empty list.
        return std::vector<int32_t>(l.port, l.port + std::clamp(l.num, 0, NAS_PORT_LIST_MAX));
    }
};

// Port 37 stands in the middle of the request on purpose. Skipping it must skip its texts as well,
// so that port 6 still gets "v6" and "/b" from the third place of each array.
TEST_F(Nas, AddWritesRowsSendsPortsAndLogsAfterTheAnswer)
{
    // The core's word is handed through unchanged as "res", while "status" is 0.
    answer(REQ_NAS_ADD, word(7));
    std::string user(40, 'u');
    // Puts the escape at characters 29 to 31, just inside the cut at 32. Cutting first leaves 29
    // letters and "%41", which decodes to 30 characters; decoding first would keep letters from
    // behind the escape as well.
    user.replace(29, 3, "%41");
    std::string body = R"({"num": 3, "type": 10, "port": [4, 37, 6], "vendor": ["v4", "v37", "v6"],
        "address": ["10.0.0.4", "x", "10.0.0.6"], "directory": ["/a", "/x", "/b"],
        "userName": [")" + user + R"(", "x", "b%20c+d"], "password": ["p%2", "x", "p%41%00"]})";
    expect_json(post("/6201", body), R"({"status": 0, "res": 7})");
    EXPECT_EQ(ports_sent(REQ_NAS_ADD), (std::vector<int32_t>{4, 6})) << "port 37 skipped";
    disk_info r4 = disk(4), r6 = disk(6);
    EXPECT_EQ(r4.enable, 1);
    EXPECT_EQ(r4.type, QV_DISK_TYPE_SMB);
    EXPECT_EQ(r4.property, 1);
    EXPECT_EQ(r4.group, 0);
    EXPECT_STREQ(r4.vendor, "v4");
    EXPECT_STREQ(r4.directory, "/a");
    EXPECT_EQ(std::string(r4.userName), std::string(29, 'u') + "A") << "cut to 32, then decoded";
    // An escape without its second digit is kept as it stands.
    EXPECT_STREQ(r4.password, "p%2");
    // "%20" becomes a space, but '+' stays a plus sign.
    EXPECT_STREQ(r6.userName, "b c+d");
    // "%41" is decoded and "%00" is left as text, so no NUL can cut the stored password short.
    EXPECT_STREQ(r6.password, "pA%00");
    EXPECT_EQ(disk(5).enable, 0);
    // One record per stored port, in request order, with the port in chnid; the skipped 37 leaves
    // none.
    auto l = logs();
    ASSERT_EQ(l.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(l[i].sub_type, STORAGE_LOG_SUB_NAS_ADD);
        EXPECT_EQ(l[i].param_type, 0);
        nas_log_detail d = detail_of(l[i]);
        EXPECT_STREQ(d.protocol, "SMB/CIFS");
    }
    EXPECT_EQ(l[0].chnid, 4);
    EXPECT_EQ(l[1].chnid, 6);
    EXPECT_STREQ(detail_of(l[1]).address, "10.0.0.6");
    EXPECT_STREQ(detail_of(l[1]).directory, "/b");
}

TEST_F(Nas, AddCapsAtThirtyThreeDefaultsToNfsAndWritesBeforeTheAnswer)
{
    std::string ports;
    // Lists the ports 1 to 36, all of them valid, so the cap and not the port check decides where
    // the list ends.
    for (int p = 1; p <= 36; p++)
        ports += (p > 1 ? "," : "") + std::to_string(p);
    answer(REQ_NAS_ADD, word(0));
    // The body asks for 40 and supplies 36, yet 33 are taken. It gives no type, which makes the
    // rows NFS, and no texts, which does not stop the add.
    expect_json(post("/6201", R"({"num": 40, "port": [)" + ports + "]}"), R"({"status": 0, "res": 0})");
    EXPECT_EQ(ports_sent(REQ_NAS_ADD).size(), 33u);
    EXPECT_EQ(disk(33).type, QV_DISK_TYPE_NFS);
    // The first port beyond the cap: the limit holds for the rows as well as for the request.
    EXPECT_EQ(disk(34).enable, 0);
    ASSERT_EQ(logs().size(), 33u);
    EXPECT_STREQ(detail_of(logs()[0]).protocol, "NFS");
}

TEST_F(Nas, AddWithoutAnswerKeepsTheRowsAndLogsNothing)
{
    // A count larger than the array is no error; the one port present is still handled.
    expect_text(post("/6201", R"({"num": 5, "port": [2]})"), "CGI ERROR");
    EXPECT_EQ(disk(2).enable, 1) << "written before the core answers";
    EXPECT_TRUE(logs().empty());
    for (const char *c : {"", "{", R"({"num": "1", "port": [3]})", R"({"num": 1, "port": ["3"]})",
                          R"({"num": 1, "type": "x", "port": [3]})"}) {
        SCOPED_TRACE(c);
        expect_silent(post("/6201", c));
    }
    // The bad bodies that name a port all name 3, so this one row shows that none of them was
    // written.
    EXPECT_EQ(disk(3).enable, 0);
}

// The stored credential fields hold the decoded text and zeros: nothing of what the page
// sent encoded stays behind the NUL.
TEST_F(Nas, DecodedCredentialsAreStoredInClearedFields)
{
    answer(REQ_NAS_ADD, word(0));
    answer(REQ_NAS_EDIT, word(0));
    struct {
        const char *path;
        std::string body;
        int port;
    } cases[] = {
        {"/6201", R"({"num": 1, "port": [5], "userName": ["u%21%21ser"], "password": ["p%21w"]})", 5},
        {"/6203", R"({"port": 6, "type": 3, "userName": "u%21%21ser", "password": "p%21w"})", 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        expect_json(post(c.path, c.body), R"({"status": 0, "res": 0})");
        disk_info r = disk(c.port);
        // Compares the whole field, since a string comparison would stop at the first NUL. The
        // encoded user name has 10 characters and the decoded one 6, so decoding in place could
        // leave 4 old ones behind.
        EXPECT_EQ(std::string(r.userName, sizeof r.userName), "u!!ser" + std::string(sizeof r.userName - 6, '\0'));
        EXPECT_EQ(std::string(r.password, sizeof r.password), "p!w" + std::string(sizeof r.password - 3, '\0'));
    }
}

TEST_F(Nas, DeleteSendsEveryPortAndLogsTheConfiguredOnes)
{
    // Port 5 alone gets a row, which sets it apart from port 8 in the log check below.
    put(nas_row(5, QV_DISK_TYPE_NFS, "10.1.1.5", "s"));
    answer(REQ_NAS_DEL, word(0));
    // The count of 2 wins over the three entries, so 9 is not sent. Port 8 is sent although no row
    // is configured for it.
    expect_text(post("/6200", R"({"num": 2, "port": [5, 8, 9]})"), "OK");
    EXPECT_EQ(ports_sent(REQ_NAS_DEL), (std::vector<int32_t>{5, 8}));
    auto l = logs();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].sub_type, STORAGE_LOG_SUB_NAS_DEL);
    EXPECT_EQ(l[0].chnid, 5);
    EXPECT_STREQ(detail_of(l[0]).protocol, "NFS");
    EXPECT_STREQ(detail_of(l[0]).address, "10.1.1.5");
    EXPECT_EQ(disk(5).enable, 1) << "rows are the core's to change";
}

TEST_F(Nas, DeleteAnswersAndFailures)
{
    put(nas_row(5, QV_DISK_TYPE_SMB, "h", "s"));
    // A refusal by the core gives "Error"; silence gives "CGI ERROR", as the next test shows.
    answer(REQ_NAS_DEL, word(-1));
    expect_text(post("/6200", R"({"num": 1, "port": [5]})"), "Error");
    ASSERT_EQ(logs().size(), 1u) << "logged after any answer";
    EXPECT_STREQ(detail_of(logs()[0]).protocol, "SMB/CIFS");
    // More ports than the list holds, and a body without the array.
    std::string many = "[";
    for (int i = 0; i < 40; i++)
        many += std::string(i ? "," : "") + "1";
    expect_text(post("/6200", R"({"num": 40, "port": )" + many + "]}"), "Error");
    // Without a port array the request still goes out, with a count of 0.
    expect_text(post("/6200", R"({"num": 3})"), "Error");
    auto dels = requests(REQ_NAS_DEL);
    // All three posts reached the core; index 1 is the oversized list, cut to 33, and index 2 the
    // empty one.
    ASSERT_EQ(dels.size(), 3u);
    nas_port_list l;
    ASSERT_TRUE(payload_as(dels[1], &l));
    EXPECT_EQ(l.num, 33);
    ASSERT_TRUE(payload_as(dels[2], &l));
    EXPECT_EQ(l.num, 0);
}

TEST_F(Nas, DeleteWithoutAnswerIsTheTextErrorWithoutLog)
{
    put(nas_row(5, QV_DISK_TYPE_NFS, "h", "s"));
    expect_text(post("/6200", R"({"num": 1, "port": [5]})"), "CGI ERROR");
    EXPECT_TRUE(logs().empty());
}

// The cases share one row and their order matters: the third replaces the password, so the two
// that expect the stored one have to run before it. Leaving the password out and sending it empty
// both keep it.
TEST_F(Nas, EditKeepsTheStoredPasswordUnlessANewOneIsGiven)
{
    put(nas_row(7, QV_DISK_TYPE_NFS, "old", "stored%pw"));
    answer(REQ_NAS_EDIT, word(3));
    struct {
        const char *body;
        const char *password;
        const char *protocol;
    } cases[] = {
        {R"({"port": 7, "type": 3, "address": "10.2.2.2", "userName": "a%40b"})", "stored%pw", "NFS"},
        {R"({"port": 7, "type": 10, "address": "10.2.2.2", "password": ""})", "stored%pw", "SMB/CIFS"},
        {R"({"port": 7, "type": 5, "address": "10.2.2.2", "password": "n%65w"})", "new", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        expect_json(post("/6203", c.body), R"({"status": 0, "res": 3})");
        disk_info r = disk(7);
        EXPECT_STREQ(r.password, c.password);
        EXPECT_STREQ(r.address, "10.2.2.2");
        EXPECT_EQ(r.group, 0) << "the edited row always leaves its group";
        EXPECT_EQ(r.enable, 1);
        // The log grows with every edit, so the newest record is the one that belongs to this
        // case.
        op_log_info rec = logs().back();
        EXPECT_EQ(rec.sub_type, STORAGE_LOG_SUB_NAS_EDIT);
        EXPECT_EQ(rec.chnid, 7);
        nas_log_detail d = detail_of(rec, STORAGE_LOG_DETAIL_NAS_EDIT);
        // Type 5 is neither NFS nor SMB; the edit still goes through, with an empty protocol name
        // in the log.
        EXPECT_STREQ(d.protocol, c.protocol);
        EXPECT_STREQ(d.address, "10.2.2.2");
        // The password never travels in the log.
        EXPECT_EQ(std::string(rec.detail, sizeof rec.detail).find("stored"), std::string::npos);
    }
    // The user name is not kept the way the password is: the first edit set one, and leaving it
    // out later clears it.
    EXPECT_STREQ(disk(7).userName, "") << "the last edit gave no user";
    auto edits = requests(REQ_NAS_EDIT);
    ASSERT_EQ(edits.size(), 3u);
    int32_t port = 0;
    // The request carries just the port number, not the edited fields.
    ASSERT_TRUE(payload_as(edits[0], &port));
    EXPECT_EQ(port, 7);
}

TEST_F(Nas, EditRefusalsAndSilence)
{
    for (const char *c : {R"({"port": 0, "type": 3})", R"({"port": 37, "type": 3})", R"({"type": 3})",
                          R"({"port": "7", "type": 3})", "nope"}) {
        SCOPED_TRACE(c);
        expect_silent(post("/6203", c));
    }
    // Row 36 is where a port of 37 would land if it were pulled into range instead of refused.
    EXPECT_EQ(disk(37 - 1).enable, 0);
    EXPECT_TRUE(requests().empty());
    expect_text(post("/6203", R"({"port": 9, "type": 3})"), "CGI ERROR");
    EXPECT_EQ(disk(9).enable, 1) << "written before the core answers";
    EXPECT_TRUE(logs().empty());
}

// A body that is JSON but no object is answered as an unparsable one and sends nothing;
// these pages wait for the core, so only the requests show what they would have sent.
TEST_F(Nas, BareValuesAreRefusedLikeAnUnparsableBody)
{
    expect_bare_values_refused(*this, {"/6106", "/6200", "/6201"});
}

// A text holding a NUL reads as a value of the wrong type: empty, or the stored password
// kept; never its part before the NUL.
TEST_F(Nas, ATextHoldingANulReadsLikeAWrongType)
{
    put(nas_row(7, QV_DISK_TYPE_NFS, "old", "stored"));
    answer(REQ_NAS_ADD, word(0));
    answer(REQ_NAS_EDIT, word(0));
    struct {
        const char *path;
        const char *body;
        int port;
        const char *address, *directory, *password;
    } cases[] = {
        {"/6201", R"({"num": 1, "port": [5], "address": ["10.0.0.5\u0000x"], "directory": ["/d\u0000"],
            "password": ["p\u0000w"]})", 5, "", "", ""},
        {"/6203", R"({"port": 7, "type": 3, "address": "10.0.0.7\u0000x", "directory": "/r\u0000",
            "password": "n\u0000w"})", 7, "", "", "stored"},
        {"/6203", R"({"port": 7, "type": 3, "address": "10.0.0.7", "password": {}})", 7, "10.0.0.7", "", "stored"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        expect_json(post(c.path, c.body), R"({"status": 0, "res": 0})");
        disk_info r = disk(c.port);
        EXPECT_STREQ(r.address, c.address);
        EXPECT_STREQ(r.directory, c.directory);
        EXPECT_STREQ(r.password, c.password);
    }
}

TEST_F(Nas, SearchListsSharesAndSendsTheServer)
{
    nas_search_result res;
    std::memset(&res, 0, sizeof res);
    res.num = 2;
    qv_copy_text(res.filePath[0], "/export/a");
    // The path fills its field to the last byte, so the reader has to stop at the field's end; all
    // 256 characters are expected back.
    std::memset(res.filePath[1], 'z', sizeof res.filePath[1]); // no NUL
    answer(REQ_NAS_SEARCH, fc_bytes(res));
    // Longer than the field for the server, which keeps 63 characters and the NUL.
    std::string addr(80, 's');
    CgiAnswer a = post("/6202", R"({"port": 3, "serverAddr": ")" + addr + "\"}");
    expect_json(a, R"({"resultString": "OK", "NAS": [{"filePath": "/export/a"}, {"filePath": ")" +
                       std::string(256, 'z') + "\"}]}");
    nas_search_request r = one_request<nas_search_request>(requests(), REQ_NAS_SEARCH);
    EXPECT_EQ(r.port, 3);
    EXPECT_EQ(std::string(r.serverAddr), std::string(63, 's'));
}

// The 100 bytes are all zero. Read as a record they would mean no shares and answer "NO", like the
// next test; the short length has to make it an error instead.
TEST_F(Nas, SearchShortAnswerIsNoAnswer)
{
    nas_search_result res;
    std::memset(&res, 0, sizeof res);
    answer(REQ_NAS_SEARCH, fc_bytes(res).substr(0, 100)); // short: no answer
    expect_json_error(post("/6202", R"({"port": 1, "serverAddr": "h"})"));
}

TEST_F(Nas, SearchWithoutSharesAnswersNo)
{
    nas_search_result res;
    std::memset(&res, 0, sizeof res);
    rule(fc_answer(REQ_NAS_SEARCH, fc_bytes(res)));
    expect_json(post("/6202", R"({"port": 1, "serverAddr": "h"})"), R"({"resultString": "NO", "NAS": []})");
}

TEST_F(Nas, SearchCountIsBounded)
{
    nas_search_result res;
    std::memset(&res, 0, sizeof res);
    // More than the answer may list; 64 come back. Their paths are empty, so entries are listed by
    // count and not by whether they hold text.
    res.num = 1000;
    answer(REQ_NAS_SEARCH, fc_bytes(res));
    CgiAnswer a = post("/6202", R"({"port": 1, "serverAddr": "h"})");
    JsonPtr o(json_tokener_parse(a.body.c_str()));
    ASSERT_TRUE(o);
    EXPECT_EQ(json_object_array_length(json_object_object_get(o.get(), "NAS")), 64u);
}

TEST_F(Nas, RecycleModeSetAndGet)
{
    // The page looks at whether the core answered and not at the value: -9 still gives "OK".
    answer(REQ_RECYCLE_MODE_SET, word(-9));
    expect_json(post("/6204", R"({"mode": 2, "esata": 1})"), R"({"status": "OK"})");
    recycle_mode_info m = one_request<recycle_mode_info>(requests(), REQ_RECYCLE_MODE_SET);
    EXPECT_EQ(m.mode, 2);
    EXPECT_EQ(m.esata, 1);
    expect_silent(post("/6204", R"({"mode": "2"})"));
    expect_silent(post("/6204", "{"));

    recycle_mode_info got = {1, 3};
    answer(REQ_RECYCLE_MODE_GET, fc_bytes(got));
    expect_json(get("/6205", ""), R"({"mode": 1, "esata": 3})");
    // Preset to -1, so the 0 checked below must have come from the request's payload.
    int32_t zero = -1;
    ASSERT_TRUE(payload_as(requests(REQ_RECYCLE_MODE_GET).at(0), &zero));
    EXPECT_EQ(zero, 0);
}

TEST_F(Nas, RecycleModeSilenceIsTheJsonError)
{
    expect_json_error(post("/6204", R"({"mode": 2, "esata": 1})"));
    answer(REQ_RECYCLE_MODE_GET, word(1)); // short record: no answer
    expect_json_error(get("/6205", ""));
}

TEST_F(Nas, SmartAsksForTheLastPortAndLooksForPassed)
{
    struct {
        const char *text;
        int passed;
    } answers[] = {{"SMART: PASSED", 1}, {"", 0}, {"FAILED", 0}, {"passed", 0}};
    for (const auto &c : answers) {
        SCOPED_TRACE(c.text);
        disk_smart_info info;
        std::memset(&info, 0x7f, sizeof info.reserved);
        qv_copy_text(info.selfEvaluation, c.text);
        fc_rule r = fc_answer(REQ_DISK_SMART_GET, fc_bytes(info));
        // c refers into the array, so the pointer difference is its index: the first text answers
        // request 1, the last request 4.
        r.nth = static_cast<int32_t>(&c - answers) + 1;
        rule(r);
    }
    // The port asked for is the last one within both the count and the array: 3 of three gives
    // port 3, 9 with two entries gives 6, and no usable entry gives 0.
    const char *bodies[] = {R"({"num": 3, "port": [1, 2, 3]})", R"({"num": 0, "port": [4]})",
                            R"({"num": 9, "port": [5, 6]})", R"({})"};
    int expect_passed[] = {1, 0, 0, 0};
    for (int i = 0; i < 4; i++)
        expect_json(post("/6206", bodies[i]), "{\"selfEvaluation\": " + std::to_string(expect_passed[i]) + "}");
    auto reqs = requests(REQ_DISK_SMART_GET);
    ASSERT_EQ(reqs.size(), 4u);
    int32_t want[] = {3, 0, 6, 0};
    for (int i = 0; i < 4; i++) {
        int32_t port = -1;
        ASSERT_TRUE(payload_as(reqs[i], &port));
        EXPECT_EQ(port, want[i]) << bodies[i];
    }
    // The four rules are used up, so this fifth request finds the core silent.
    expect_json_error(post("/6206", R"({"num": 1, "port": [1]})"));
}

TEST_F(Nas, RemoveByDiskType)
{
    disk_info local = nas_row(3, 1, "", "");
    put(local);
    put(nas_row(4, 1, "", ""));
    // 3496 answers 0 for port 3, -1 for port 4.
    fc_rule ok = fc_answer(REQ_DISK_REMOVE, word(0));
    // Ties the rule to the payload, so the same request code can succeed for port 3 and fail for
    // port 4.
    ok.match = word(3);
    rule(ok);
    fc_rule bad = fc_answer(REQ_DISK_REMOVE, word(-1));
    bad.match = word(4);
    rule(bad);
    answer(REQ_RAID_DELETE, word(0));
    answer(REQ_NAS_DEL, word(0));

    // The hddType picks the request: 0 and 1 send the disk removal, 4 the RAID delete, 3 and 10
    // the network-disk delete.
    expect_text(post("/6207", R"({"port": 3, "hddType": 1})"), "OK");
    disk_info r3 = disk(3);
    EXPECT_EQ(r3.enable, 0);
    EXPECT_EQ(r3.property, 1);
    EXPECT_EQ(r3.group, 0);
    expect_text(post("/6207", R"({"port": 4, "hddType": 0})"), "Error");
    EXPECT_EQ(disk(4).group, 4) << "a failed removal leaves the row";
    EXPECT_EQ(disk(4).enable, 1);
    expect_text(post("/6207", R"({"port": 11, "hddType": 4})"), "OK");
    expect_text(post("/6207", R"({"port": 8, "hddType": 10})"), "OK");
    expect_text(post("/6207", R"({"port": 9, "hddType": 3})"), "OK");

    EXPECT_EQ(one_request<raid_request>(requests(), REQ_RAID_DELETE).id, 11);
    auto dels = requests(REQ_NAS_DEL);
    ASSERT_EQ(dels.size(), 2u);
    nas_port_list l;
    ASSERT_TRUE(payload_as(dels[0], &l));
    EXPECT_EQ(l.num, 1);
    EXPECT_EQ(l.port[0], 8);
    // A single port goes out as a list of one, with the next entry zero.
    EXPECT_EQ(l.port[1], 0);
    auto lg = logs();
    ASSERT_EQ(lg.size(), 3u) << "network disks are not logged";
    // Port 4 is here although its removal failed: the log records the attempt.
    int32_t ports[] = {3, 4, 11};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(lg[i].sub_type, STORAGE_LOG_SUB_REMOVE);
        EXPECT_EQ(lg[i].param_type, STORAGE_LOG_PARAM_REMOVE);
        EXPECT_EQ(lg[i].chnid, ports[i]);
        EXPECT_EQ(lg[i].detail_len, 0);
    }
}

// Silence differs from success in the row alone: the local disk stays enabled, yet ports 3 and 12
// are logged. Port 8, a network disk, is not, which makes two records.
TEST_F(Nas, RemoveWithoutAnswerKeepsTheRowButLogs)
{
    put(nas_row(3, 1, "", ""));
    expect_text(post("/6207", R"({"port": 3, "hddType": 1})"), "CGI ERROR");
    EXPECT_EQ(disk(3).enable, 1);
    expect_text(post("/6207", R"({"port": 12, "hddType": 4})"), "CGI ERROR");
    expect_text(post("/6207", R"({"port": 8, "hddType": 3})"), "CGI ERROR");
    ASSERT_EQ(logs().size(), 2u);
    // An empty body, a port sent as text and a type with a fraction are dropped without any
    // answer.
    for (const char *c : {"", R"({"port": "3", "hddType": 1})", R"({"port": 3, "hddType": 1.5})"}) {
        SCOPED_TRACE(c);
        expect_silent(post("/6207", c));
    }
}

} // namespace
