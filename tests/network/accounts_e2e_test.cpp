// PPPoE, DDNS, e-mail end to end, and every stored secret of the network pages.

#include "tests/network/network_e2e.h"

namespace {

using Accounts = NetE2E;

// Reads a row straight from the database file, past the web handlers, so a test sees what was
// really stored. T follows from the reader passed in. The row is zeroed first, and a failed read
// is only noted with EXPECT, because ASSERT cannot be used in a function that returns a value.
template <class T>
T stored_row(int (*reader)(const char *, T *))
{
    T r;
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(reader(qvpath::kDatabase, &r), 0);
    return r;
}

// One secret field of one page: where it is set, where it is read back, and how to fetch the
// stored value. The body stays open at its end so that the test can add the key with a value, add
// it empty, or leave it out.
struct secret_case {
    const char *set_path;
    const char *get_path;
    const char *body;  // a valid body without the secret key, ending before "}"
    const char *key;
    std::string (*stored)();
};

// strnlen stops at the size of the array, so a text that fills its field without a terminator is
// still read within bounds. The lambda captures nothing, which lets it convert to the plain
// function pointer in secret_case.
#define STORED(reader, field) [] { auto r = stored_row(reader); return std::string(r.field, strnlen(r.field, sizeof r.field)); }

// A page with several secrets has one entry for each, so every one is tested by itself. A new
// secret field needs its own entry here to be covered.
const secret_case kSecrets[] = {
    {"/7011", "/7010", R"({"enable": 1, "userName": "dialer")", "password", STORED(read_pppoe, password)},
    {"/7021", "/7020", R"({"enable": 1, "updateFreq": 10)", "password", STORED(read_ddns, password)},
    {"/7021", "/7020", R"({"enable": 1, "updateFreq": 10)", "freeDNSHash", STORED(read_ddns, freeDNSHash)},
    {"/7031", "/7030", R"({"smtpPort": 25, "enableTls": 1, "enableAttach": 0, "captureInterval": 0)", "password",
     STORED(read_email, password)},
    {"/7091", "/7090", R"({"port": 161, "v1_enable": 1)", "read_auth_password", STORED(read_snmp, read_auth_password)},
    {"/7091", "/7090", R"({"port": 161, "v1_enable": 1)", "read_pri_password", STORED(read_snmp, read_pri_password)},
    {"/7091", "/7090", R"({"port": 161, "v1_enable": 1)", "write_auth_password", STORED(read_snmp, write_auth_password)},
    {"/7091", "/7090", R"({"port": 161, "v1_enable": 1)", "write_pri_password", STORED(read_snmp, write_pri_password)},
    {"/7091", "/7090", R"({"port": 161, "v2c_enable": 1)", "write_community", STORED(read_snmp, write_community)},
    {"/7091", "/7090", R"({"port": 161, "v2c_enable": 1)", "read_community", STORED(read_snmp, read_community)},
};

TEST_F(Accounts, SecretsAreNeverAnsweredAndKeptWhenAbsentOrEmpty)
{
    for (const secret_case &c : kSecrets) {
        SCOPED_TRACE(std::string(c.set_path) + " " + c.key);
        // The prefix matters: the answer contains the key's name anyway, so a value equal to that
        // name would always be found by the search below.
        const std::string secret = std::string("S3cret-") + c.key;
        expect_text(post(c.set_path, std::string(c.body) + R"(, ")" + c.key + R"(": ")" + secret + R"("})"), "OK");
        EXPECT_EQ(c.stored(), secret);

        CgiAnswer a = get(c.get_path, "");
        // Searches the whole answer and not just the field, so a secret that turned up under
        // another key would fail as well.
        EXPECT_EQ(a.body.find(secret), std::string::npos) << a.body;
        JsonPtr o(json_tokener_parse(a.body.c_str()));
        json_object *v = qv_json_get(o.get(), c.key);
        // The key must still be there, as an empty string. ASSERT stops the test here, before the
        // value is used.
        ASSERT_TRUE(v && json_object_is_type(v, json_type_string));
        EXPECT_STREQ(json_object_get_string(v), "");

        // The same body without the key, then with an empty one: neither may touch the stored
        // secret. It follows that posting an empty text does not clear a secret on these pages.
        expect_text(post(c.set_path, std::string(c.body) + "}"), "OK");
        EXPECT_EQ(c.stored(), secret) << "absent key";
        expect_text(post(c.set_path, std::string(c.body) + R"(, ")" + c.key + R"(": ""})"), "OK");
        EXPECT_EQ(c.stored(), secret) << "empty key";
    }
}

TEST_F(Accounts, PppoeSetAndGet)
{
    expect_text(post("/7011", R"({"enable": 1, "autoConnect": 1, "userName": ")" + std::string(70, 'u') +
                                  R"(", "password": "pw"})"),
                "OK");
    pppoe_info p = row(read_pppoe);
    EXPECT_EQ(p.enable, 1);
    EXPECT_EQ(p.autoConnect, 1);
    // 70 characters were sent and 63 kept: a long name is cut and not refused.
    EXPECT_EQ(std::string(p.userName), std::string(63, 'u'));
    // Compares the whole list, so a second notice or one for another service would fail too.
    EXPECT_EQ(notices(), std::vector<std::string>{"pppoe"});
    EXPECT_EQ(kinds_of(op_logs()), (std::vector<op_kind>{{4, 204, 915}}));
    // No "ppp0" in the simulation: the address stays the placeholder.
    expect_json(get("/7010", ""), R"({"enable": 1, "autoConnect": 1, "userName": ")" + std::string(63, 'u') +
                                      R"(", "password": "", "pppoeipaddr": "0.0.0.0"})");
}

TEST_F(Accounts, DdnsSetTakesPortsUnderTheirSettingNames)
{
    // The ports are set as "http" and "rtsp" but read back as "http_port" and "rtsp_port"; a
    // change to either side has to keep both sets of names.
    expect_text(post("/7021", R"({"enable": 1, "domain": "dyn.example.net", "userName": "me", "hostName": "cam-1.example.net",
                                  "ddnsurl": "https://dyn.example.net/update", "updateFreq": 30, "http": 8080, "rtsp": 1554})"),
                "OK");
    ddns_info d = row(read_ddns);
    EXPECT_EQ(d.httpPort, 8080);
    EXPECT_EQ(d.rtspPort, 1554);
    EXPECT_EQ(notices(), std::vector<std::string>{"ddns"});
    EXPECT_EQ(kinds_of(op_logs()), (std::vector<op_kind>{{4, 204, 916}}));
    CgiAnswer a = get("/7020", "");
    JsonPtr o(json_tokener_parse(a.body.c_str()));
    json_object *mac = qv_json_get(o.get(), "mac");
    ASSERT_TRUE(mac);
    // The address depends on the machine, so only its shape is checked: 12 hex digits and 5
    // separators make 17 characters. It is then taken out, so that the rest can be compared
    // exactly.
    EXPECT_EQ(strlen(json_object_get_string(mac)), 17u);
    json_object_object_del(o.get(), "mac");
    a.body = json_object_to_json_string(o.get());
    expect_json(a, R"({"enable": 1, "domain": "dyn.example.net", "userName": "me", "password": "",
                       "hostName": "cam-1.example.net", "ddnsurl": "https://dyn.example.net/update",
                       "freeDNSHash": "", "updateFreq": 30, "http_port": 8080, "rtsp_port": 1554})");

    // The reading names of the ports are not setting keys.
    expect_text(post("/7021", R"({"enable": 1, "updateFreq": 30, "http_port": 81})"), "OK");
    // The unknown key is ignored without an error, and because "http" is missing the stored port
    // goes from 8080 to 0. Unlike a secret, an absent port is not kept.
    EXPECT_EQ(row(read_ddns).httpPort, 0);
}

TEST_F(Accounts, DdnsStatusAnswersOrFailsAsJson)
{
    answer(REQ_DDNS_STATUS_GET, le32(3));
    expect_json(get("/7094", ""), R"({"status": 3})");
    // The status request goes out with no payload.
    EXPECT_EQ(requests(REQ_DDNS_STATUS_GET)[0].payload.size(), 0u);
}

TEST_F(Accounts, DdnsStatusSilenceAnswersJsonError)
{
    // No answer is set up for this request, so the handler's wait ends with nothing.
    CgiAnswer a = get("/7094", "");
    EXPECT_EQ(a.headers, kJsonHeader);
    // Compared as plain text, since the key in this fixed message has no quotes. The header still
    // announces JSON.
    EXPECT_EQ(a.body, "{status:\"CGI ERROR\"}");
}

// A complete, valid mail setting with extra put in just before the closing brace, so extra has to
// begin with a comma. A key repeated there replaces the earlier one, because the parser keeps the
// last value; that is how tests override a single field.
std::string mail_body(const std::string &extra)
{
    return R"({"enable": 1, "userName": "nvr@example.com", "smtpServer": "smtp.example.com", "smtpPort": 587,
               "enableTls": 2, "enableAttach": 1, "captureInterval": 5, "senderName": "Recorder",
               "senderAddr": "nvr@example.com", "enableHostName": 1, "hostName": "nvr.example.com",
               "receivers": [{"receiverAddr": "a@example.com", "receiverName": "A"},
                             {"receiverAddr": "b@example.com", "receiverName": "B"}])" +
           extra + "}";
}

TEST_F(Accounts, MailSetStoresRowAndHostNameAndReadsBack)
{
    // Fills the third receiver beforehand, which the posted body does not mention, to show what
    // happens to the old address and to the field next to it.
    email_info seed{};
    qv_copy_text(seed.receivers[2].addr, "old@example.com");
    seed.receivers[2].reserved0 = 77;
    store(write_email, seed);
    // The mail page also writes two fields of this row, so it needs known values in the others.
    store(write_port, port_info{1, 22, 80, 554, 6036, "", 0, 443, {}});
    expect_text(post("/7031", mail_body(R"(, "senderName": ")" + std::string(80, 's') + "\"")), "OK");
    email_info e = row(read_email);
    // 80 characters are cut to 64, and the repeated key has replaced "Recorder".
    EXPECT_EQ(std::string(e.senderName), std::string(64, 's'));
    EXPECT_EQ(e.enableTls, 2);
    EXPECT_STREQ(e.receivers[1].addr, "b@example.com");
    EXPECT_STREQ(e.receivers[2].addr, "") << "a missing receiver stores empty texts";
    // The old address is gone but this value survives, so the setting is applied on top of the
    // stored row and not on a blank one.
    EXPECT_EQ(e.receivers[2].reserved0, 77);
    port_info p = row(read_port);
    // The host name of the mail page ends up in the port row. The unchanged port 80 shows that the
    // other fields of that row were kept.
    EXPECT_EQ(p.enableHostName, 1);
    EXPECT_STREQ(p.hostName, "nvr.example.com");
    EXPECT_EQ(p.httpPort, 80);
    EXPECT_EQ(notices(), std::vector<std::string>{"mail"});
    EXPECT_EQ(kinds_of(op_logs()), (std::vector<op_kind>{{4, 204, 917}}));

    // All three receiver places are answered although only two were set; the unused one has empty
    // texts.
    expect_json(get("/7030", ""), R"({"enable": 1, "userName": "nvr@example.com", "password": "",
        "smtpServer": "smtp.example.com", "smtpPort": 587, "senderAddr": "nvr@example.com",
        "senderName": ")" + std::string(64, 's') + R"(", "enableTls": 2, "enableAttach": 1,
        "captureInterval": 5, "enableHostName": 1, "hostName": "nvr.example.com",
        "receivers": [{"receiverAddr": "a@example.com", "receiverName": "A"},
                      {"receiverAddr": "b@example.com", "receiverName": "B"},
                      {"receiverAddr": "", "receiverName": ""}]})");
}

TEST_F(Accounts, TestMailAnswers)
{
    // Status 0 gives "OK"; 5 stands for the failing case and gives "ERROR".
    const struct {
        int32_t status;
        const char *text;
    } cases[] = {{0, "OK"}, {5, "ERROR"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        answer_next(REQ_MAIL_TEST, le32(c.status));
        expect_text(get("/7032", ""), c.text);
    }
    auto sent = requests(REQ_MAIL_TEST);
    ASSERT_EQ(sent.size(), 2u);
    // The payload is always 32 bytes: 8 of text and 24 zeros.
    EXPECT_EQ(sent[0].payload, std::string("testmail") + std::string(24, '\0'));
}

// With no answer from the core this page replies in plain text, while the DDNS status page sends
// its error under a JSON header.
TEST_F(Accounts, TestMailSilenceAnswersTextError) { expect_text(get("/7032", ""), "CGI ERROR"); }

TEST_F(Accounts, RefusedTextsAndChecksChangeNothing)
{
    const struct {
        const char *path;
        std::string body;
    } cases[] = {
        {"/7011", R"({"enable": 2})"},
        {"/7011", R"({"enable": 1, "userName": "a\u0001b"})"},
        {"/7011", R"({"enable": 1, "password": "p\nw"})"},
        {"/7021", R"({"enable": 1, "updateFreq": -1})"},
        {"/7021", R"({"enable": 1, "updateFreq": 1, "domain": "dyn example"})"},
        {"/7021", R"({"enable": 1, "updateFreq": 1, "hostName": "cam;reboot"})"},
        {"/7021", R"({"enable": 1, "updateFreq": 1, "http": "80"})"},
        {"/7031", mail_body(R"(, "enableTls": 3)")},
        {"/7031", mail_body(R"(, "smtpServer": "smtp.example.com -oProxyCommand")")},
        {"/7031", mail_body(R"(, "senderAddr": "a b@example.com")")},
        {"/7031", mail_body(R"(, "receivers": [{"receiverAddr": "x@example.com\r\nBcc: y@example.com"}])")},
        {"/7031", mail_body(R"(, "hostName": "nvr_1")")},
        {"/7031", mail_body(R"(, "enableAttach": 2)")},
        {"/7031", mail_body(R"(, "captureInterval": 1.5)")},
    };
    // The dump taken before and after covers all the cases together, so a change in any table
    // shows, not just in the row of the page.
    std::string before = database_dump();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path + std::string(" ") + c.body);
        expect_silent(post(c.path, c.body));
    }
    EXPECT_EQ(database_dump(), before);
    // A refused body must not reach the core either: no notice, no operation record.
    EXPECT_TRUE(requests().empty());
}

} // namespace
