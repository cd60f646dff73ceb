// User accounts end to end: rows, the users-changed notices, the operation log.

#include <cstring>

#include "tests/system/system_e2e.h"
#include "webcgi/system/system_records.h"

namespace {

using Users = SystemE2E;

// The keys differ only in case: remoteliveview is the text of channels, remoteLiveView the right.
// The digest mixes upper and lower case to show the conversion, and -1 is the lowest permission
// that is accepted.
const std::string kNewUser = R"({"name":"op","password":"0123456789ABCDEF0123456789abcdef","type":1,"permission":-1,
  "remotePermission":3,"localliveview":"1111111111111111111111111111111111111111111111111111111111111111",
  "remoteliveview":"01","remoteLiveView":1,"remoteStatus":1})";

// Shared by the adding and the deleting test; param_type is what tells the two records apart.
void expect_user_log(const std::vector<fc_request> &reqs, int param_type)
{
    auto log = one_request<op_log_info>(reqs, REQ_OP_LOG_ADD);
    EXPECT_EQ(log.main_type, 4);
    EXPECT_EQ(log.sub_type, OP_LOG_SUB_USER);
    EXPECT_EQ(log.param_type, param_type);
    EXPECT_EQ(log.chnid, 0);
    EXPECT_STREQ(log.user, "admin") << "the session's user, not the cookie's";
}

TEST_F(Users, AddStoresTheRowNotifiesAndLogs)
{
    // Row 0 holds the administrator, so 1 is the first free row.
    expect_text(post("/6071", kNewUser), "id=1");
    user_info u = user(1);
    EXPECT_EQ(u.enable, 1);
    EXPECT_STREQ(u.name, "op");
    EXPECT_STREQ(u.password, "0123456789abcdef0123456789abcdef") << "stored in lower case";
    EXPECT_EQ(u.type, 1);
    EXPECT_EQ(u.permission, -1);
    EXPECT_EQ(u.remote_permission, 3);
    EXPECT_EQ(u.local_live_mask, 0xFFFFFFFFu) << "the first 32 of 64 channels";
    // Character n of the text becomes bit n of the mask: "01" sets bit 1, which is 2.
    EXPECT_EQ(u.remote_live_mask, 2u);
    // Index 0 is remoteLiveView and index 8 remoteStatus, the two rights in the body. A right that
    // is not sent, such as index 1, is stored as 0.
    EXPECT_EQ(u.remote_rights[0], 1);
    EXPECT_EQ(u.remote_rights[8], 1);
    EXPECT_EQ(u.remote_rights[1], 0);
    EXPECT_STREQ(u.created, "0");
    auto reqs = requests();
    // Adding sends the notice without a payload, whereas changing and deleting a user send the row
    // number in it.
    bool empty_notice = false;
    for (const fc_request &r : reqs)
        empty_notice |= r.code == REQ_USERS_CHANGED && r.payload.empty();
    EXPECT_TRUE(empty_notice);
    expect_user_log(reqs, OP_LOG_USER_ADDED);

    expect_text(post("/6071", kNewUser), "SAMEUSER");
}

TEST_F(Users, AddRefusesBadBodiesWithoutAnswer)
{
    // Most bodies are valid but for one field: a type or permission out of range, a number sent as
    // text or the reverse, an empty name, or a digest that is empty, too long or not hexadecimal.
    const char *bodies[] = {
        "",
        "{",
        R"({"name":"x","password":"0123456789abcdef0123456789abcdef","type":4,"permission":0,"remotePermission":0})",
        R"({"name":"x","password":"0123456789abcdef0123456789abcdef","type":1,"permission":-2,"remotePermission":0})",
        R"({"name":"x","password":"0123456789abcdef0123456789abcdef","type":"1","permission":0,"remotePermission":0})",
        R"({"name":"","password":"0123456789abcdef0123456789abcdef","type":1,"permission":0,"remotePermission":0})",
        R"({"name":"x","password":"","type":1,"permission":0,"remotePermission":0})",
        R"({"name":"x","password":"0123456789abcdef0123456789abcdeg","type":1,"permission":0,"remotePermission":0})",
        R"({"name":"x","password":"0123456789abcdef0123456789abcdef0","type":1,"permission":0,"remotePermission":0})",
        R"({"name":"x","password":"0123456789abcdef0123456789abcdef","type":1,"permission":0,"remotePermission":0,"remoteEvent":"1"})",
        R"({"name":"x","password":"0123456789abcdef0123456789abcdef","type":1,"permission":0,"remotePermission":0,"remoteliveview":5})",
    };
    for (const char *b : bodies)
        expect_silent(post("/6071", b));
    for (int id = 1; id < QV_MAX_USERS; ++id)
        EXPECT_EQ(user(id).enable, 0);
    // A refused body must cause neither a notice nor a log record.
    EXPECT_TRUE(requests().empty());
}

TEST_F(Users, FullTableAnswersFullBeforeParsingAndNamesUseOneLimit)
{
    // Starts at 1 because row 0 is already taken by the administrator.
    for (int id = 1; id < QV_MAX_USERS; ++id)
        seed_user(id, "u" + std::to_string(id), 1);
    expect_text(post("/6071", "not json"), "FAILED_FULL");

    // 63 characters are looked up and stored: a name that differs only after them is the same.
    expect_text(post("/6073", R"({"id":5,"type":1})"), "OK");
    std::string name(63, 'n');
    // Ends inside the open name value; each use adds the name, one more character and the closing
    // quote and brace.
    std::string body = R"({"password":"0123456789abcdef0123456789abcdef","type":1,"permission":0,"remotePermission":0,"name":")";
    // 63 letters and "x" make 64 characters, of which 63 are stored. The id is 5, as the freed row
    // is used again.
    expect_text(post("/6071", body + name + "x\"}"), "id=5");
    EXPECT_EQ(std::string(user(5).name), name);
    // Frees a row first; with a full table the answer would be FAILED_FULL and the name would not
    // be compared at all.
    expect_text(post("/6073", R"({"id":6,"type":1})"), "OK");
    expect_text(post("/6071", body + name + "y\"}"), "SAMEUSER");
}

TEST_F(Users, ListShowsRowsInUseWithoutDigests)
{
    seed_user(7, "viewer", 2, {0});
    CgiAnswer a = post("/6070", "");
    ASSERT_EQ(a.headers, kJsonHeader);
    JsonPtr list(json_tokener_parse(a.body.c_str()));
    // The administrator in row 0 and the seeded row 7. Free rows are left out, so row 7 stands at
    // index 1 of the list.
    ASSERT_EQ(qv_json_array_len(list.get()), 2u);
    json_object *v = qv_json_array_get(list.get(), 1);
    EXPECT_EQ(qv_json_get_int(v, "id"), 7);
    EXPECT_STREQ(qv_json_get_string(v, "name"), "viewer");
    EXPECT_STREQ(qv_json_get_string(v, "password"), "");
    EXPECT_EQ(qv_json_get_int(v, "remoteLiveView"), 1);
    // json-c walks an object in the order in which its keys were added, so this checks the order
    // of the fields as well as their number.
    std::vector<std::string> keys;
    json_object_object_foreach(v, k, val)
    {
        (void)val;
        keys.push_back(k);
    }
    ASSERT_EQ(keys.size(), 31u);
    EXPECT_EQ(keys[5], "permission");
    EXPECT_EQ(keys[16], "localliveview");
    EXPECT_EQ(keys[18], "remotePermission");
    EXPECT_EQ(keys[30], "remoteplayback");
    EXPECT_EQ(a.body.find(kAdminMd5), std::string::npos);
}

TEST_F(Users, ModifyChangesPresentFieldsOnly)
{
    user_info before = seed_user(4, "op", 1, {0});
    // Both values are written straight to the row so that a change to them would show. The mask 5
    // sets bits 0 and 2, which agrees with the "1010" of seed_user.
    before.permission = 9;
    before.remote_live_mask = 5;
    ASSERT_EQ(write_user(qvpath::kDatabase, &before), 0);
    expect_text(post("/6072", R"({"id":4,"name":"op","password":"","permission":1,"remoteEvent":1,"remoteplayback":"11"})"), "OK");
    user_info u = user(4);
    EXPECT_STREQ(u.password, kUserMd5) << "an empty password keeps the digest";
    // The body sends permission 1, yet the row keeps 9: this request does not take that field
    // over.
    EXPECT_EQ(u.permission, 9);
    EXPECT_EQ(u.remote_live_mask, 5u);
    EXPECT_EQ(u.remote_rights[4], 1);
    EXPECT_STREQ(u.remoteplayback, "11");
    auto reqs = requests();
    auto id = one_request<int32_t>(reqs, REQ_USERS_CHANGED);
    EXPECT_EQ(id, 4);
    // Unlike adding and deleting, a change leaves no record in the operation log.
    EXPECT_TRUE(requests(REQ_OP_LOG_ADD).empty());

    // Row 0 already has that name.
    expect_text(post("/6072", R"({"id":4,"name":"admin"})"), "SAMEUSER");
    expect_text(post("/6072", R"({"id":4,"password":"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"})"), "OK");
    EXPECT_STREQ(user(4).password, "ffffffffffffffffffffffffffffffff");
}

TEST_F(Users, ModifyAndDeleteRefuseWithoutAnswer)
{
    seed_user(4, "op", 1);
    const char *modify[] = {
        R"({"id":100,"name":"x"})",  R"({"id":-1,"name":"x"})", R"({"id":"4","name":"x"})",
        R"({"id":9,"name":"x"})",    // a free row is not revived
        R"({"id":4,"password":"abc"})", R"({"id":4,"type":7})", R"({"id":4,"name":""})",
        R"({"id":0,"type":1})",      // the last administrator stays one
        R"({"id":4,"remoteliveview":"1\u00001"})",
        "{",
    };
    for (const char *b : modify)
        expect_silent(post("/6072", b));
    EXPECT_EQ(user(9).enable, 0);
    EXPECT_EQ(user(0).type, 0);
    // A deletion needs both id and type, as numbers. The last body is well formed and is refused
    // only because row 0 is the one administrator left.
    for (const char *b : {R"({"id":100,"type":1})", R"({"id":4})", R"({"id":4,"type":"1"})", R"({"id":0,"type":0})"})
        expect_silent(post("/6073", b));
    EXPECT_EQ(user(0).enable, 1);
    EXPECT_EQ(user(4).enable, 1);
    EXPECT_TRUE(requests().empty());
}

TEST_F(Users, DeleteFreesTheRowAndLogs)
{
    seed_user(4, "op", 1);
    // Of type 0 like row 0, so that an administrator can be deleted further down.
    seed_user(5, "second-admin", 0);
    expect_text(post("/6073", R"({"id":4,"type":1})"), "OK");
    user_info zero;
    std::memset(&zero, 0, sizeof zero);
    // A freed row keeps its number and is zero everywhere else; comparing all bytes also catches a
    // digest or a right left behind.
    zero.id = 4;
    user_info u = user(4);
    EXPECT_EQ(std::memcmp(&u, &zero, sizeof u), 0);
    auto reqs = requests();
    EXPECT_EQ(one_request<int32_t>(reqs, REQ_USERS_CHANGED), 4);
    expect_user_log(reqs, OP_LOG_USER_DELETED);
    // With another administrator left, one may go; a free row may be cleared again.
    expect_text(post("/6073", R"({"id":5,"type":0})"), "OK");
    expect_text(post("/6073", R"({"id":5,"type":0})"), "OK");
}

TEST_F(Users, NoticesAndPoePassword)
{
    expect_text(post("/6077", ""), "OK");
    expect_text(post("/6076", ""), "OK");
    // Low byte first, fb ff ff ff is -5, which the handler passes on as text. The answer must be
    // set before the request that asks for it.
    answer(REQ_POE_CAMERA_PWD_SET, std::string("\xfb\xff\xff\xff", 4));
    expect_text(post("/6075", ""), "-5");
    auto reqs = requests();
    int notices = 0, poe = 0;
    for (const fc_request &r : reqs) {
        // A notice counts only with an empty payload. One of each kind is expected, so neither
        // request may send its notice twice.
        notices += r.code == REQ_USERS_CHANGED && r.payload.empty();
        poe += r.code == REQ_POE_CAMERA_PWD_NOTICE && r.payload.empty();
    }
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(poe, 1);
}

TEST_F(Users, PoePasswordWithoutAnswerGivesTheJsonError)
{
    // No answer is set up here, so the request must come to an end without one and still give a
    // complete answer.
    CgiAnswer a = post("/6075", "");
    EXPECT_EQ(a.headers, kJsonHeader);
    EXPECT_EQ(a.body, "{status:\"CGI ERROR\"}");
}

} // namespace

namespace {

// Runs the database tool under the same test root, with an empty request, since it takes its input
// from the arguments. Only the exit status is returned.
int run_tool(const std::vector<std::string> &args)
{
    CgiOptions opt;
    opt.program = "qvdb_init";
    opt.args = args;
    return run_cgi(*WebE2E::root, CgiRequest{}, opt).exit_status;
}

// The recorder ships with no account: the one administrator is made at set-up.
TEST_F(Users, InitToolWritesTheAdministratorRow)
{
    const char *device = "/tmp/init.db";  // the tool takes a real path
    // Two names for one file: the tool gets the real path, while read_user and read_user_count
    // take the device path.
    std::string db = WebE2E::root->path(device);
    EXPECT_EQ(run_tool({db, "--admin", "boss", "abc"}), 2);
    EXPECT_EQ(run_tool({db, "--admin", "", kAdminMd5}), 2);
    // 64 characters are one more than a stored name can hold. The tool refuses such a name, where
    // /6071 cuts it to 63.
    EXPECT_EQ(run_tool({db, "--admin", std::string(64, 'n'), kAdminMd5}), 2);
    // The upper-case form of kAdminMd5, which must be stored in lower case.
    ASSERT_EQ(run_tool({db, "--admin", "boss", "21232F297A57A5A743894A0E4A801FC3"}), 0);
    user_info u;
    std::memset(&u, 0, sizeof u);
    ASSERT_EQ(read_user(device, &u, 0), 0);
    EXPECT_EQ(u.enable, 1);
    EXPECT_EQ(u.type, QV_USER_ADMIN);
    EXPECT_STREQ(u.name, "boss");
    EXPECT_STREQ(u.password, kAdminMd5);
    int count = 0;
    ASSERT_EQ(read_user_count(device, &count), 0);
    EXPECT_EQ(count, 1);
    // Without --admin the tool runs on the existing file and must add or remove no user.
    ASSERT_EQ(run_tool({db}), 0);
    ASSERT_EQ(read_user_count(device, &count), 0);
    EXPECT_EQ(count, 1) << "rows already stored are kept";
}

} // namespace
