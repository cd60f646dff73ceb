// Operation log end to end: search payload and answer, refusals, details, the CSV export
// read back by Python's csv module, the export marker and the type list.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "common/text.h"
#include "tests/system/maintenance/maint_e2e.h"

namespace {

class LogE2E : public MaintE2E {
protected:
    void SetUp() override
    {
        MaintE2E::SetUp();
        // Each line maps a number to its text. Sub types and parameters are looked up under their
        // own number, while main type 4 comes out as text 3 and main type 8 as text 4.
        put_file("/opt/app/trans/en.txt",
                 "3=Operation\n4=Information\n200=Restart\n203=Upgrade\n900=System\n504=Disk added\n5=Exception\n");
        // The export puts this address into the name of the downloaded file.
        put_file(qvpath::kMacConf, "00AABBCCDDEE\n");
    }
};

op_log_info rec(int32_t main, int64_t sub, int32_t param, const char *ip, const char *user, const char *detail)
{
    // Zeroing the record first keeps every field that is not set below at a known value when its
    // raw bytes are sent.
    op_log_info r{};
    r.main_type = main;
    r.sub_type = sub;
    r.param_type = param;
    r.time = 86400 + 3661;  // 1970-01-02 01:01:01 UTC
    r.remote = 1;
    r.chnid = 3;
    qv_copy_text(r.ip, ip);
    qv_copy_text(r.user, user);
    qv_copy_text(r.detail, detail);
    r.detail_len = static_cast<int32_t>(std::strlen(detail));
    return r;
}

// The mask has its first and last digits set, which must reach the core as bits 63 and 0 of one
// 64-bit number.
const char kSearch[] = R"({"language": "en", "mainType": 4, "subTypeArr": [200, 203], "startTime": "2026-01-02 03:04:05",
  "endTime": "2026-01-02 04:00:00", "curPageNum": 2, "chnMask": "1000000000000000000000000000000000000000000000000000000000000001", "searchNoChn": 1})";

TEST_F(LogE2E, SearchSendsTheRequestAndAnswersThePage)
{
    auto *page = new log_search_page{};
    // The total is larger than the number of records on the page. The answer's count must be this
    // 7, while its log array holds just the two records.
    page->total = 7;
    page->num = 2;
    // The address is an IPv4 one mapped into IPv6. Its "::ffff:" prefix must be gone in the
    // answer, as must the "%eth0" of the next record.
    page->rec[0] = rec(4, 203, 900, "::ffff:192.0.2.9", "admin", "ab");
    page->rec[1] = rec(8, 504, 0, "fe80::1%eth0", "sys", "");
    // The page is turned into bytes here, so it can be freed before the request is made.
    answer(REQ_LOG_SEARCH, bytes_of(*page));
    delete page;
    CgiAnswer a = post("/1002", kSearch);
    EXPECT_EQ(header_value(a.headers, "Content-type"), "application/json");
    JsonPtr ans(json_tokener_parse(a.body.c_str()));
    ASSERT_TRUE(ans) << a.body;
    EXPECT_EQ(qv_json_get_int(ans.get(), "count"), 7);
    EXPECT_EQ(qv_json_get_int(ans.get(), "curPageNum"), 2);
    json_object *log = qv_json_get(ans.get(), "log");
    ASSERT_EQ(qv_json_array_len(log), 2u);
    json_object *r0 = qv_json_array_get(log, 0);
    EXPECT_STREQ(qv_json_get_string(r0, "mainType"), "Operation");
    EXPECT_STREQ(qv_json_get_string(r0, "subType"), "Upgrade");
    EXPECT_STREQ(qv_json_get_string(r0, "parameter"), "System");
    EXPECT_STREQ(qv_json_get_string(r0, "ptc"), "1970-01-02 01:01:01");
    EXPECT_STREQ(qv_json_get_string(r0, "ip"), "192.0.2.9");
    EXPECT_STREQ(qv_json_get_string(r0, "detail"), "ab");
    EXPECT_EQ(qv_json_get_int(r0, "disk"), 0);
    // The detail is also sent as numbers of four bytes each, first byte highest: "ab" followed by
    // two zero bytes is 61 62 00 00. It is read as 64 bits because such a value can exceed a
    // signed 32-bit integer.
    EXPECT_EQ(json_object_get_int64(qv_json_array_get(qv_json_get(r0, "detail2"), 0)), 0x61620000);
    json_object *r1 = qv_json_array_get(log, 1);
    EXPECT_STREQ(qv_json_get_string(r1, "ip"), "fe80::1");
    // Disk is 1 for this "Disk added" record and 0 for the upgrade record above.
    EXPECT_EQ(qv_json_get_int(r1, "disk"), 1);
    EXPECT_STREQ(qv_json_get_string(r1, "mainType"), "Information");

    log_search_req sent = one_request<log_search_req>(requests(), REQ_LOG_SEARCH);
    EXPECT_EQ(sent.start_time, 1767323045);  // 2026-01-02 03:04:05 UTC
    EXPECT_EQ(sent.main_type, 4);
    EXPECT_EQ(sent.sub_count, 2);
    EXPECT_EQ(sent.sub_types[1], 203);
    EXPECT_EQ(sent.page, 2);
    EXPECT_EQ(sent.chn_mask, 0x8000000000000001ull);
    EXPECT_EQ(sent.no_chn, 1);
}

TEST_F(LogE2E, SearchRefusalsShortAnswerAndSilence)
{
    // The word status has no quotes, so this is not strict JSON and has to be compared as text
    // instead of parsed.
    const std::string err = "{status:\"CGI ERROR\"}";
    for (const char *b : {
             "not json",
             R"({"language": "en", "mainType": 4, "subTypeArr": [9], "startTime": "2026-01-02 03:04:05", "endTime": "2026-01-02 03:04:05", "curPageNum": 1})",
             R"({"language": "en", "mainType": 4, "subTypeArr": [], "startTime": "2026-01-02 03:04:05", "endTime": "2026-01-02 03:04:05", "curPageNum": 1})",
             R"({"language": "en", "mainType": 65, "subTypeArr": [10], "startTime": "2026-01-02 03:04:05", "endTime": "2026-01-02 03:04:05", "curPageNum": 1})",
             R"({"language": "en", "mainType": 4, "subTypeArr": [10], "startTime": "yesterday", "endTime": "2026-01-02 03:04:05", "curPageNum": 1})",
             R"({"language": "../../etc/x", "mainType": 4, "subTypeArr": [10], "startTime": "2026-01-02 03:04:05", "endTime": "2026-01-02 03:04:05", "curPageNum": 1})",
             R"({"language": "en", "mainType": 4, "subTypeArr": [10], "startTime": "2026-01-02 03:04:05", "endTime": "2026-01-02 03:04:05"})",
         }) {
        SCOPED_TRACE(b);
        EXPECT_EQ(post("/1002", b).body, err);
    }
    // None of the requests above may have reached the core: they are refused while the input is
    // still being checked.
    EXPECT_TRUE(requests().empty());
    // This request is well formed, but no answer has been set up for it yet. Silence from the core
    // gives the same error as a bad request.
    EXPECT_EQ(post("/1002", kSearch).body, err) << "silence";
    // 100 bytes are too few for a result page. That has its own text, "ERROR", and keeps the JSON
    // content type although the body is not JSON.
    answer(REQ_LOG_SEARCH, std::string(100, '\0'));
    CgiAnswer a = post("/1002", kSearch);
    EXPECT_EQ(a.body, "ERROR");
    EXPECT_EQ(header_value(a.headers, "Content-type"), "application/json");
}

TEST_F(LogE2E, WrongTypedNumbersAreRefusedNotReadAsZero)
{
    // The object is left open on purpose; each case's tail adds the last fields and the closing
    // brace.
    const std::string base = R"({"language": "en", "mainType": 4, "subTypeArr": [10], "startTime": "2026-01-02 03:04:05",
        "endTime": "2026-01-02 04:00:00", )";
    const struct {
        const char *path;
        const char *tail;
        const char *answer;  // nullptr: silence
    } cases[] = {
        {"/1002", R"("curPageNum": "2"})", "{status:\"CGI ERROR\"}"},
        {"/1002", R"("curPageNum": 1.5})", "{status:\"CGI ERROR\"}"},
        {"/1002", R"("curPageNum": 1, "searchNoChn": true})", "{status:\"CGI ERROR\"}"},
        {"/1002", R"("curPageNum": 1, "searchNoChn": [1]})", "{status:\"CGI ERROR\"}"},
        {"/1003", R"("curPageNum": 1, "ch": "5", "na": "1"})", nullptr},
        {"/1003", R"("curPageNum": 1, "ch": "5", "na": {}})", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.tail);
        CgiAnswer a = post(c.path, base + c.tail);
        // The two paths refuse differently: /1002 answers an error text, /1003 answers nothing.
        if (c.answer)
            EXPECT_EQ(a.body, c.answer);
        else
            expect_silent(a);
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(LogE2E, DetailsSendTheRecordAndAnswerTheTextToItsNul)
{
    // The length of 20 is given so that the bytes after the inner NUL are sent as well: 11
    // characters, the NUL and 8 more. The answer must stop at the NUL.
    answer(REQ_LOG_DETAIL, std::string("detail text\0trailing", 20));
    expect_text(post("/1021", R"({"mainTypeValue": 4, "subTypeValue": -2, "pts": 99, "chanNo": 5,
        "detail2": [1633837924], "ip": "192.0.2.1", "user": "admin", "size": 4})"),
                "detail text");
    op_log_info sent = one_request<op_log_info>(requests(), REQ_LOG_DETAIL);
    EXPECT_EQ(sent.sub_type, -2);
    EXPECT_EQ(sent.time, 99);
    EXPECT_EQ(sent.chnid, 5);
    // The number 1633837924 is 0x61626364, which unpacks to "abcd" with the highest byte first.
    // The fifth byte shows that the text is ended right after the stated size of 4.
    EXPECT_EQ(std::string(sent.detail, 5), std::string("abcd\0", 5));
    EXPECT_STREQ(sent.user, "admin");
    expect_silent(post("/1021", "nope"));
    expect_silent(post("/1021", R"({"pts": "99"})"));
}

// The core's export file: a count, then each record and its 4096-byte detail.
std::string export_file(const std::vector<std::pair<op_log_info, std::string>> &rows, int32_t count)
{
    // The count comes as a separate argument and is written as the four raw bytes it has in
    // memory, ahead of the records.
    std::string f(reinterpret_cast<const char *>(&count), 4);
    for (const auto &[r, detail] : rows) {
        f += bytes_of(r);
        std::string d = detail;
        // Every detail takes exactly 4096 bytes, filled up with zeros, so the next record starts
        // at a fixed distance.
        d.resize(4096, '\0');
        f += d;
    }
    return f;
}

log_export_result export_answer(const char *path)
{
    log_export_result r{};
    qv_copy_text(r.path, path);
    return r;
}

// Unlike the search request, the times here have a "T" between date and time, and the channels
// come as the text "5", which must reach the core as the mask 5.
const char kExport[] = R"({"language": "en", "mainType": 4, "subTypeArr": [11, 10, 10], "startTime": "2026-01-02T03:04:05",
  "endTime": "2026-01-02T04:00:00", "curPageNum": 1, "ch": "5", "na": 0})";

TEST_F(LogE2E, ExportStreamsCsvThatPythonReadsBack)
{
    // The first row holds what CSV must escape: a comma in the user, and quotes and a line break
    // in the detail. The second has a parameter without a text and an empty detail, which must
    // both come out as N/A.
    std::vector<std::pair<op_log_info, std::string>> rows = {
        {rec(4, 200, 900, "::ffff:192.0.2.9", "ad,min", ""), "said \"hi\", then\r\nleft"},
        {rec(4, 203, 77, "192.0.2.1", "u", ""), ""},
    };
    put_file("/tmp/export.bin", export_file(rows, 2));
    answer(REQ_LOG_EXPORT, bytes_of(export_answer("/tmp/export.bin")));
    CgiAnswer a = post("/1003", kExport);
    ASSERT_TRUE(a.complete);
    // The address in the file name comes from the file written in SetUp, without its line end.
    EXPECT_NE(a.headers.find("filename= Operation_log_00AABBCCDDEE_"), std::string::npos) << a.headers;
    EXPECT_FALSE(exists("/tmp/export.bin")) << "streamed files are removed";
    EXPECT_FALSE(exists(qvpath::kLogExportMarker));

    std::string csv = root->path("/tmp/read.csv");
    std::ofstream(csv, std::ios::binary) << a.body;
    // The empty newline argument stops Python from translating line ends, so the "\r\n" inside the
    // quoted field survives to be compared.
    std::string py = "python3 -c 'import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\")))))' " + csv;
    FILE *p = popen(py.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096] = {};
    // One byte less than the buffer is read, so the zeroed last byte still ends the text when buf
    // is printed.
    size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    JsonPtr parsed(json_tokener_parse(std::string(buf, n).c_str()));
    ASSERT_TRUE(parsed) << buf;
    // One heading and two records: the line break inside the first detail must not count as a new
    // row.
    ASSERT_EQ(qv_json_array_len(parsed.get()), 3u) << buf;
    json_object *r1 = qv_json_array_get(parsed.get(), 1);
    // Each line ends with a comma, so the reader sees a tenth, empty field after the nine columns.
    const char *want1[] = {"1", "1970-01-02 01:01:01", "Operation", "Restart", "System", "ad,min", "192.0.2.9", "3",
                           "said \"hi\", then\r\nleft", ""};
    ASSERT_EQ(qv_json_array_len(r1), 10u);
    for (size_t i = 0; i < 10; i++)
        EXPECT_STREQ(json_object_get_string(qv_json_array_get(r1, i)), want1[i]) << i;
    json_object *r2 = qv_json_array_get(parsed.get(), 2);
    EXPECT_STREQ(json_object_get_string(qv_json_array_get(r2, 4)), "N/A");
    EXPECT_STREQ(json_object_get_string(qv_json_array_get(r2, 8)), "N/A");
    // The CSV reader hides quoting, so the raw bytes are checked too: the missing parameter stands
    // without quotes, the missing detail with them.
    EXPECT_NE(a.body.find(",N/A,u,192.0.2.1,3,\"N/A\",\r\n"), std::string::npos) << a.body;

    log_search_req sent = one_request<log_search_req>(requests(), REQ_LOG_EXPORT);
    // The three sub types 11, 10 and 10 of the request must arrive as the single sub type 101.
    EXPECT_EQ(sent.sub_count, 1);
    EXPECT_EQ(sent.sub_types[0], 101);
    EXPECT_EQ(sent.chn_mask, 5u);
    EXPECT_EQ(sent.page, 1);
}

TEST_F(LogE2E, ExportOnlyReadsAndRemovesAPlainFile)
{
    put_file("/tmp/keep.bin", export_file({}, 0));
    ::symlink(root->path("/tmp/keep.bin").c_str(), root->path("/tmp/link.bin").c_str());
    // The names lead to the same file by a "..", by a symlink and by a relative path. Each must be
    // turned down although the file exists.
    for (const char *path : {"/tmp/../tmp/keep.bin", "/tmp/link.bin", "tmp/keep.bin"}) {
        SCOPED_TRACE(path);
        fake_core_stop(core);
        // Each path gets a fresh core, so that the answer set up for the path before it cannot be
        // used again.
        core = fake_core_start(root->path(qvpath::kCoreSocket).c_str(), {}, nullptr);
        answer(REQ_LOG_EXPORT, bytes_of(export_answer(path)));
        CgiAnswer a = post("/1003", kExport);
        // A refused file still gives a complete CSV, with its heading line and no records.
        EXPECT_EQ(a.body, "Number,Time,Main,Sub,Parameter,User,Ip,Channel,Log information,\r\n");
        EXPECT_TRUE(exists("/tmp/keep.bin"));
    }
    // The link itself must survive as well; removing the reported path blindly would have deleted
    // it.
    EXPECT_TRUE(exists("/tmp/link.bin"));
    // A bad request answers nothing and sends nothing.
    expect_silent(post("/1003", R"({"language": "en", "mainType": 4, "subTypeArr": [10], "startTime": "2026-01-02 03:04:05",
        "endTime": "2026-01-02T04:00:00", "curPageNum": 1})"));
}

TEST_F(LogE2E, ExportProbeSaysOkWhileAnExportWaits)
{
    expect_text(get("/1022", ""), "NO");
    put_file("/tmp/slow.bin", export_file({}, 0));
    // The answer comes after the (shortened) wait: the marker stays for the whole wait and
    // goes with it.
    rule(fc_answer(REQ_LOG_EXPORT, bytes_of(export_answer("/tmp/slow.bin")), 1500));
    // The export blocks until the delayed answer arrives, so it runs in a thread of its own while
    // this one asks for the marker.
    std::thread exporter([this] { EXPECT_TRUE(post("/1003", kExport).complete); });
    std::string seen = "NO";
    // The export may not have set its marker yet when the first probes run, so asking goes on
    // until the first OK, for at most 100 tries.
    for (int i = 0; i < 100 && seen != "OK"; i++)
        seen = get("/1022", "").body;
    // Joining first makes sure that the export is over, so the NO expected below cannot race with
    // a marker that is still there.
    exporter.join();
    EXPECT_EQ(seen, "OK");
    expect_text(get("/1022", ""), "NO");
    struct stat st;
    ASSERT_EQ(::stat(root->path(qvpath::kLogExportDir).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LogE2E, TypeListFollowsTheOemType)
{
    CgiAnswer a = post("/1015", R"({"lan": "en"})");
    JsonPtr ans(json_tokener_parse(a.body.c_str()));
    ASSERT_TRUE(ans) << a.body;
    json_object *subs = qv_json_get(ans.get(), "subType");
    // The sums give 1, 31, 74, 19, 14 and 5 entries for the six main types, in the order of the
    // mainType list.
    const size_t want[] = {1, 1 + 26 - 4 + 4 + 2 + 2, 1 + 44 + 29, 1 + 22 - 4, 1 + 14 - 1, 1 + 4};
    ASSERT_EQ(qv_json_array_len(subs), 6u);
    for (size_t i = 0; i < 6; i++)
        EXPECT_EQ(qv_json_array_len(qv_json_array_get(subs, i)), want[i]) << i;
    EXPECT_STREQ(qv_json_get_string(qv_json_array_get(qv_json_get(ans.get(), "mainType"), 2), "name"), "Operation");
    ASSERT_EQ(set_param_int(qvpath::kDatabase, "oem_type", 90), 0);
    ans.reset(json_tokener_parse(post("/1015", R"({"lan": "en"})").body.c_str()));
    // With oem_type 90 the second list grows by two, from 31 to 33 entries.
    EXPECT_EQ(qv_json_array_len(qv_json_array_get(qv_json_get(ans.get(), "subType"), 1)), want[1] + 2);
    // A slash in the language is refused, as in the search, where a path in place of the language
    // gets the same error.
    EXPECT_EQ(post("/1015", R"({"lan": "e/n"})").body, "{status:\"CGI ERROR\"}");
}

} // namespace
