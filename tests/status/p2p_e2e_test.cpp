// P2P pages end to end, the registration test against a fake relay on a loopback address
// of this test program's own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_status.h"
#include "tests/support/web_e2e.h"
#include "webcgi/frontend/json.h"
#include "webcgi/network/p2p_records.h"
#include "webcgi/network/network_p2p.h"

namespace {

// Posts to the P2P pages and checks the answer text, the requests that reach the fake core and the
// stored row. The registration test also needs a relay, so FakeRelay listens on a loopback
// address, serves one connection in its own thread and keeps what it read. A test starts the
// relay, writes its address to the database, where the page looks it up, and then posts. The bytes
// the relay read may be looked at only after finish() has joined the thread.
const char *const kDb = qvpath::kDatabase;

std::string le32(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

// A relay that reads one test message and answers with a header of the given status and
// then body, closing the connection; silent: reads and never answers.
class FakeRelay {
public:
    std::string address;
    // Filled by the serving thread without a lock, so read it through finish(), which joins that
    // thread first.
    std::string received;

    FakeRelay(int32_t status, std::string body, bool silent)
    {
        // The port is fixed, so the address carries the difference between test processes running
        // side by side. Process 1234 gives 1 + 1234 % 250 = 235 and 1234 / 250 = 4, hence
        // 127.235.4.9.
        unsigned pid = static_cast<unsigned>(getpid());
        address = "127." + std::to_string(1 + pid % 250) + "." + std::to_string((pid / 250) % 250) + ".9";
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        // Each case binds the same address and port again, which would fail while a closed
        // connection of the case before still lingers.
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(P2P_RELAY_PORT);
        inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        // EXPECT and not ASSERT, because ASSERT returns from the function and can't be used in a
        // constructor.
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0) << address;
        EXPECT_EQ(listen(fd_, 4), 0);
        // The socket already listens here, so a client may connect before the thread gets to
        // accept. The lambda holds its own copy of body.
        thread_ = std::thread([this, status, body, silent] { serve(status, body, silent); });
    }
    ~FakeRelay()
    {
        // The thread must end first: it still uses fd_, and destroying a joinable std::thread ends
        // the program.
        finish();
        close(fd_);
    }
    // Stops serving; what the relay read.
    const std::string &finish()
    {
        // May be called twice, by a test and then by the destructor; the joinable check makes the
        // second call do nothing but return the bytes.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return received;
    }

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;

    void serve(int32_t status, const std::string &body, bool silent)
    {
        pollfd p = {fd_, POLLIN, 0};
        // poll gives 0 on a timeout, so the loop looks at stop_ every 20 ms; a blocking accept
        // would hang finish() when no client comes.
        while (!stop_ && poll(&p, 1, 20) == 0) {
        }
        if (stop_)
            return;
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0)
            return;
        char buf[1024];
        // A header of 40 bytes and a body of 568, 608 in all. TCP may deliver them in pieces, so
        // reading goes on until all have come or the peer closes.
        while (received.size() < 40 + 568) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            received.append(buf, static_cast<size_t>(n));
        }
        if (!silent) {
            p2p_msg_head h{};
            h.status = status;
            std::string out(reinterpret_cast<const char *>(&h), sizeof h);
            out += body;
            // MSG_NOSIGNAL turns a client that has already gone into an error return; otherwise
            // SIGPIPE would kill the test program.
            send(c, out.data(), out.size(), MSG_NOSIGNAL);
        } else {
            // Keeps the connection open until the client closes it or finish() is called. The
            // client therefore has to give up by itself instead of seeing an early close.
            pollfd q = {c, POLLIN, 0};
            while (!stop_ && poll(&q, 1, 20) == 0) {
            }
        }
        close(c);
    }
};

using P2p = WebE2E;

TEST_F(P2p, RegistrationTestAgainstTheRelay)
{
    p2p_info info{};
    std::strcpy(info.text1, "reg-one");
    std::memset(info.text4, 'z', sizeof info.text4); // no NUL: copied as it stands
    ASSERT_EQ(write_p2p_info(kDb, &info), 0);
    std::string body300;
    // Longer than what the page passes on, and varied, so that the cut and its position show.
    for (int i = 0; i < 300; i++)
        body300 += static_cast<char>('a' + i % 26);
    // Status 0 and 1 both give "0", but only 0 passes the relay's text to the core. Status 2 comes
    // back as it is, and a relay that never answers gives "3".
    const struct {
        int32_t status;
        std::string body;
        bool silent;
        const char *result;
        bool passes_text;
    } cases[] = {
        {0, body300, false, "0", true},
        {2, "", false, "2", false},
        {1, "ignored", false, "0", false},
        {0, "", true, "3", false},
    };
    // The core's answer to the passed-on text must not add a second answer.
    answer(REQ_P2P_ENABLE, le32(6));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        // Requests pile up over the cases, so each one is judged by the increase.
        size_t before = requests(REQ_P2P_ENABLE).size();
        std::string received;
        {
            // The inner scope ends the relay before the next case binds the same address.
            FakeRelay relay(c.status, c.body, c.silent);
            ASSERT_EQ(set_param_value(kDb, P2P_RELAY_HOST_PARAM, relay.address.c_str()), 0);
            expect_text(post("/7062", R"({"sn": "SN-1", "deviceName": "0123456789012345678901234567890123"})"),
                        c.result);
            // Lets the core finish first, so a passed-on request is recorded before it is counted.
            fake_core_wait_idle(core, 5000);
        }
        auto sent = requests(REQ_P2P_ENABLE);
        ASSERT_EQ(sent.size(), before + (c.passes_text ? 1 : 0));
        if (c.passes_text) {
            // Of the 300 bytes the relay sent, the core gets the first 128.
            EXPECT_EQ(sent.back().payload, body300.substr(0, 128));
        }
    }
}

TEST_F(P2p, TheTestMessageAsTheRelayReadsIt)
{
    p2p_info info{};
    std::strcpy(info.text1, "reg-one");
    std::strcpy(info.text3, "reg-three");
    ASSERT_EQ(write_p2p_info(kDb, &info), 0);
    FakeRelay relay(2, "", false);
    ASSERT_EQ(set_param_value(kDb, P2P_RELAY_HOST_PARAM, relay.address.c_str()), 0);
    expect_text(post("/7062", R"({"sn": "SN-1", "deviceName": "0123456789012345678901234567890123"})"), "2");
    // Joins the serving thread, after which the bytes no longer change.
    const std::string &got = relay.finish();
    ASSERT_EQ(got.size(), 40u + 568u);
    p2p_msg_head h;
    std::memcpy(&h, got.data(), sizeof h);
    EXPECT_EQ(h.command, 2);
    EXPECT_EQ(h.fixed0, 0);
    EXPECT_EQ(h.body_len, 568);
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.fixed1, 1);
    p2p_test_request b;
    std::memcpy(&b, got.data() + 40, sizeof b);
    // sn and deviceName come from the posted JSON, text1 and text3 from the stored row.
    EXPECT_STREQ(b.sn, "SN-1");
    // 34 characters were posted and 31 arrive, followed by a NUL.
    EXPECT_STREQ(b.deviceName, "0123456789012345678901234567890");
    EXPECT_STREQ(b.text1, "reg-one");
    EXPECT_STREQ(b.text3, "reg-three");
    // Six pairs of digits and five separators make 17 characters.
    EXPECT_EQ(std::strlen(b.mac), 17u) << b.mac;
    EXPECT_TRUE(requests().empty()) << "status 2 passes nothing on";
}

TEST_F(P2p, NoRelayGivesThree)
{
    // An empty host and one that can't be resolved, as the .invalid domain is reserved for that.
    // Both end like a relay that doesn't answer.
    for (const char *host : {"", "relay.invalid"}) {
        SCOPED_TRACE(host);
        ASSERT_EQ(set_param_value(kDb, P2P_RELAY_HOST_PARAM, host), 0);
        expect_text(post("/7062", R"({"sn": "x"})"), "3");
    }
    expect_silent(post("/7062", "nope"));
    EXPECT_TRUE(requests().empty());
}

TEST_F(P2p, SwitchPayloadsAndTexts)
{
    const struct {
        int32_t answer;
        const char *text;
    } cases[] = {{0, "ERR_OK"}, {2, "ERR_NOTFOUND"}, {6, "ERR_AUTH_FAILED"}, {4, "ERR_UNKNOWN"}, {7, "ERR_NO_UUID"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        fc_rule r = fc_answer(REQ_P2P_ENABLE, le32(c.answer));
        // nth is the number of requests so far plus one: the first case answers request 1, the
        // fifth request 5. Each rule thus applies to its own post alone.
        r.nth = static_cast<int32_t>(requests(REQ_P2P_ENABLE).size()) + 1;
        rule(r);
        expect_text(post("/7061", R"({"enableP2P": 1, "region": 2})"), c.text);
    }
    p2p_info sent{};
    ASSERT_TRUE(payload_as(requests(REQ_P2P_ENABLE).back(), &sent));
    p2p_info want{};
    want.enable = 1;
    want.region = 2;
    // Comparing the whole record shows that everything besides enable and region is zero when no
    // row is stored.
    EXPECT_EQ(std::memcmp(&sent, &want, sizeof want), 0);

    p2p_info stored{};
    stored.enable = 1;
    stored.region = 3;
    std::strcpy(stored.text2, "kept");
    ASSERT_EQ(write_p2p_info(kDb, &stored), 0);
    answer(REQ_P2P_DISABLE, le32(0));
    expect_text(post("/7061", R"({"enableP2P": 0})"), "OK");
    p2p_info off = one_request<p2p_info>(requests(), REQ_P2P_DISABLE);
    // Switching off clears the region, stored as 3, but keeps the other stored texts such as
    // text2.
    EXPECT_EQ(off.enable, 0);
    EXPECT_EQ(off.region, 0);
    EXPECT_STREQ(off.text2, "kept");
    p2p_info row{};
    ASSERT_EQ(read_p2p_info(kDb, &row), 0);
    // The row written back is byte for byte the record the core was sent.
    EXPECT_EQ(std::memcmp(&row, &off, sizeof row), 0);

    // The switch has to be a JSON number; the string "1" is refused.
    expect_text(post("/7061", R"({"enableP2P": "1"})"), "CGI ERROR");
    expect_silent(post("/7061", "nope"));
}

TEST_F(P2p, StatusUnbindAndSilence)
{
    // No answer has been scripted yet, so these three calls show what the pages say when the core
    // gives none.
    expect_text(post("/7061", R"({"enableP2P": 1})"), "CGI ERROR");
    // Compared as text, because the unquoted key makes it invalid JSON.
    EXPECT_EQ(get("/7060", "").body, R"({status:"CGI ERROR"})");
    EXPECT_EQ(get("/7095", "").body, R"({status:"CGI ERROR"})");
    p2p_status s{};
    s.enable = 1;
    s.p2pstatus = 2;
    std::strcpy(s.model, "NVR-8");
    std::strcpy(s.cloudAccount, "me@example.org");
    s.region = 4;
    answer(REQ_P2P_STATUS_GET, std::string(reinterpret_cast<const char *>(&s), sizeof s));
    expect_json(get("/7060", ""),
                R"({"enable":1,"company":"","email":"","p2pstatus":2,"cloudAccount":"me@example.org",)"
                R"("registerCode":"","dealer":"","model":"NVR-8","ipc":"","cloudServer":"","region":4})");
    answer(REQ_P2P_UNBIND, le32(5));
    // The core's 5 doesn't show in the answer: the page reports 0 once it has been answered.
    expect_json(get("/7095", ""), R"({"res":0})");
}

} // namespace
