/*
 * Runs single CGI requests for the system tests and prepares the stored state they meet. post_as,
 * get_as and login fill a Call and pass it to send(), which runs the program under the test root,
 * checks that it ended in time, with status 0 and a silent error output, and splits what it wrote.
 * The other helpers bypass the requests: they read and write user rows in the database, or shift
 * the times in the session and login guard files. All of them need the root that SetUp relies on.
 */
#include "tests/system/system_e2e.h"

#include <unistd.h>

#include <cstring>

#include "common/fileio.h"
#include "webcgi/frontend/session.h"
#include "webcgi/system/login_guard.h"

void SystemE2E::SetUp()
{
    WebE2E::SetUp();
    // Failures counted by another test must not lock this one out.
    ::unlink(root->path(qvpath::kLoginGuardStore).c_str());
}

CgiAnswer SystemE2E::send(const Call &c)
{
    CgiRequest req;
    req.method = c.method;
    req.path = c.path;
    // Any method but POST carries data as its query and sends no body.
    if (c.method == "POST") {
        req.content_type = "application/json";
        req.body = c.data;
    } else {
        req.query = c.data;
    }
    req.cookie = c.cookie;
    req.host = c.host;
    req.remote_addr = c.addr;
    req.env = c.env;
    req.env.push_back({"QV_SIM_TIME_DIVISOR", "1000"});
    CgiResult r = run_cgi(*root, req);
    // These checks do not stop the test, since ASSERT cannot be used in a function that returns a
    // value; the answer is split in any case.
    EXPECT_FALSE(r.timed_out) << c.path;
    EXPECT_EQ(r.exit_status, 0) << c.path;
    EXPECT_TRUE(r.err.empty()) << r.err;
    return split_answer(r.out);
}

CgiAnswer SystemE2E::post_as(const std::string &sid, const std::string &path, const std::string &body)
{
    Call c;
    c.method = "POST";
    c.path = path;
    c.data = body;
    // An empty sid sends no cookie at all, which is not the same as a cookie with an empty value.
    if (!sid.empty())
        c.cookie = "sessionId=" + sid;
    return send(c);
}

CgiAnswer SystemE2E::get_as(const std::string &sid, const std::string &path, const std::string &query)
{
    Call c;
    c.path = path;
    c.data = query;
    if (!sid.empty())
        c.cookie = "sessionId=" + sid;
    return send(c);
}

user_info SystemE2E::seed_user(int id, const std::string &name, int type, const std::vector<int> &remote, const char *md5)
{
    user_info row;
    std::memset(&row, 0, sizeof row);
    row.id = id;
    row.enable = 1;
    row.type = type;
    qv_copy_text(row.name, name.c_str());
    qv_copy_text(row.password, md5);
    // One character for each channel from 0 on: "1010" opens channels 0 and 2.
    qv_copy_text(row.remoteliveview, "1010");
    for (int i : remote)
        row.remote_rights[i] = 1;
    EXPECT_EQ(write_user(qvpath::kDatabase, &row), 0);
    return row;
}

user_info SystemE2E::user(int id)
{
    user_info row;
    // memset also clears the padding, which lets DeleteFreesTheRowAndLogs compare whole rows with
    // memcmp.
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(read_user(qvpath::kDatabase, &row, id), 0);
    return row;
}

std::string SystemE2E::login(const std::string &name, const std::string &md5, CgiAnswer *answer, const std::string &addr)
{
    Call c;
    c.method = "POST";
    c.path = "/1000";
    // Name and digest go in without JSON escaping, so they must not hold quotes or backslashes.
    c.data = "{\"userName\":\"" + name + "\",\"md5\":\"" + md5 + "\"}";
    c.addr = addr;
    CgiAnswer a = send(c);
    if (answer)
        *answer = a;
    return cookie_of(a, "sessionId");
}

namespace {

// Treats the file as a plain array of T, which must be the exact record type of that store. A file
// that cannot be read is left alone, and bytes after the last whole record are dropped.
template <class T, class Shift>
void age_file(const std::string &path, Shift shift)
{
    std::string bytes;
    if (qv_read_file(path.c_str(), &bytes) != 0)
        return;
    std::vector<T> rows(bytes.size() / sizeof(T));
    std::memcpy(rows.data(), bytes.data(), rows.size() * sizeof(T));
    for (T &r : rows)
        shift(r);
    ASSERT_EQ(qv_write_file(path.c_str(), rows.data(), rows.size() * sizeof(T)), 0);
}

} // namespace

void SystemE2E::age_stores(int64_t seconds)
{
    age_file<cgi_session>(root->path(qvpath::kSessionStore), [&](cgi_session &s) {
        s.last_use -= seconds;
        // 0 stands for no fixed end; shifted by 600 it would become -600, an end long past.
        if (s.expires)
            s.expires -= seconds;
    });
    age_file<login_guard_row>(root->path(qvpath::kLoginGuardStore), [&](login_guard_row &r) {
        r.window_start -= seconds;
        if (r.until)
            r.until -= seconds;
    });
}

std::vector<std::string> set_cookie_lines(const CgiAnswer &a)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    // pos may equal the size after a final line break; the line is then empty and the loop ends. A
    // last line without a break is still looked at.
    while (pos <= a.headers.size()) {
        size_t end = a.headers.find("\r\n", pos);
        std::string line = a.headers.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (line.rfind("Set-Cookie: ", 0) == 0)
            lines.push_back(line);
        if (end == std::string::npos)
            break;
        pos = end + 2;
    }
    return lines;
}

std::string cookie_of(const CgiAnswer &a, const std::string &name)
{
    for (const std::string &line : set_cookie_lines(a)) {
        std::string head = "Set-Cookie: " + name + "=";
        // The "=" in head keeps a longer name with the same start from matching. Without a ";" the
        // length becomes huge and substr stops at the end of the line.
        if (line.rfind(head, 0) == 0)
            return line.substr(head.size(), line.find(';') - head.size());
    }
    return "";
}
