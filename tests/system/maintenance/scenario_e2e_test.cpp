// A maintenance session: search the log, open a record, export it as CSV; export the
// configuration, download it and import it again as a browser upload; restart and poll
// until the core service is back.

#include <memory>

#include "common/text.h"
#include "tests/system/maintenance/maint_e2e.h"
#include "tests/support/multipart_builder.h"

namespace {

using Scenario = MaintE2E;

TEST_F(Scenario, LogThenProfileThenRestart)
{
    put_file("/opt/app/trans/en.txt", "3=Operation\n213=Export\n");
    auto holder = std::make_unique<log_search_page>();
    log_search_page *page = holder.get();
    page->total = 1;
    page->num = 1;
    op_log_info &r = page->rec[0];
    r.main_type = 4;
    r.sub_type = 213;
    qv_copy_text(r.ip, "192.0.2.7");
    qv_copy_text(r.user, "admin");
    qv_copy_text(r.detail, "profile");
    answer(REQ_LOG_SEARCH, bytes_of(*page));
    CgiAnswer s = post("/1002", R"({"language": "en", "mainType": 4, "subTypeArr": [213],
        "startTime": "2026-01-01 00:00:00", "endTime": "2026-01-02 00:00:00", "curPageNum": 1, "chnMask": "", "searchNoChn": 1})");
    JsonPtr found(json_tokener_parse(s.body.c_str()));
    ASSERT_TRUE(found) << s.body;
    json_object *first = qv_json_array_get(qv_json_get(found.get(), "log"), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(qv_json_get_string(first, "subType"), "Export");

    // The record as the search answered it goes back for its details.
    answer(REQ_LOG_DETAIL, std::string("exported to /tmp", 17));
    expect_text(post("/1021", json_object_to_json_string(first)), "exported to /tmp");
    EXPECT_EQ(one_request<op_log_info>(requests(), REQ_LOG_DETAIL).sub_type, 213);

    std::string file(4, '\0');
    file[0] = 1;
    op_log_info row = r;
    file += bytes_of(row) + std::string(4096, '\0');
    put_file("/tmp/log_export.bin", file);
    log_export_result res{};
    qv_copy_text(res.path, "/tmp/log_export.bin");
    answer(REQ_LOG_EXPORT, bytes_of(res));
    CgiAnswer csv = post("/1003", R"({"language": "en", "mainType": 4, "subTypeArr": [10],
        "startTime": "2026-01-01T00:00:00", "endTime": "2026-01-02T00:00:00", "curPageNum": 1, "ch": "0", "na": 1})");
    EXPECT_NE(csv.body.find("\r\n1,1970-01-01 00:00:00,Operation,Export,N/A,admin,192.0.2.7,0,\"N/A\",\r\n"),
              std::string::npos)
        << csv.body;

    // Profile: export, download, and the same bytes back as an upload.
    expect_text(post("/1007", ""), "OK filename=cfg_NVR.bin\r\n");
    CgiAnswer d = get("/1013", "");
    ASSERT_EQ(d.body, "profile bytes\n");
    CgiRequest up;
    up.method = "POST";
    up.path = "/1008";
    up.cookie = "sessionId=" + sid;
    up.content_type = multipart_content_type("B0und");
    up.body = multipart_body("B0und", {{"file", "cfg_NVR.bin", d.body, "application/octet-stream", ""}});
    up.env.push_back({"QV_SIM_TIME_DIVISOR", "1000"});
    CgiAnswer imp = split_answer(run_cgi(*root, up).out);
    expect_text(imp, "OK");
    std::string argv = slurp("/tmp/tool.argv");
    EXPECT_NE(argv.find("\n-i /tmp/"), std::string::npos) << argv;

    // Restart: "NO OK" until the core service's file is back.
    expect_text(post("/1004", ""), "OK");
    expect_text(get("/1005", ""), "NO OK");
    put_file(qvpath::kCoreRunning, "");
    expect_text(get("/1005", ""), "OK");
    EXPECT_EQ(requests(REQ_SYSTEM_REBOOT).size(), 1u);
}

} // namespace
