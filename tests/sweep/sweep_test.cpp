// Every registered resource under hostile input, each request a run of webcgi_sim: broken
// and mistyped bodies for every method, a session of the administrator and of a user
// without rights, and a core service that answers nothing, short, oversized, garbage or
// twice. A run must exit in time without a sanitizer report, write at most one answer, leave
// the database as it was and send the core service nothing but reads when the request had to
// be refused, and create no file outside the places its resource owns. Texts holding a NUL
// must change no more than their twin whose values are of the wrong type (or empty, in forms
// and queries). The resources come from the modules' tables at run time.
//
// QV_SWEEP_JOBS sets the parallel runs (default: three per core, as a run mostly waits),
// QV_SWEEP_ONLY a comma-separated list of paths to sweep instead of all.

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "common/fileio.h"
#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_system.h"
#include "tests/support/cgi_runner.h"
#include "tests/support/test_root.h"
#include "tools/fake_core/fake_core.h"
#include "webcgi/frontend/module.h"
#include "webcgi/frontend/session.h"

namespace {

// Resources whose hostile requests the sweep cannot judge by itself, with the reason. They
// are swept like every other (crash, time, answers, files); only the named check is lifted.
struct unjudged {
    const char *path;
    const char *check;  // "db": may change stored rows on a request the sweep counts as refused;
                        // "core": may send the core service more than reads on it
    const char *reason;
};
const unjudged kUnjudged[] = {
    {"/1005", "db", "every read of the restart state repairs the stored motion defaults first"},
    {"/1023", "db", "clears the database-update flag: the request itself is the change, it takes no body"},
    {"/1024", "db", "clears the permission-update flag: the request itself is the change, it takes no body"},
    {"/6109", "db", "takes a bare number as its body: \"1\" is a valid change of the RAID mode"},
    {"/7081", "db", "reading the certificate switches HTTPS off when no certificate is installed"},
    {"/7085", "db", "deletes the certificate and switches HTTPS off: the request itself is the change"},
    // Actions that take no body: the request itself is the change, whatever is sent with it.
    {"/1004", "core", "restarts the recorder: takes no body"},
    {"/1010", "core", "upgrades from the image the web server stored: takes no body"},
    {"/1014", "core", "logs out (an operation-log record): takes no body"},
    {"/1034", "core", "prepares an upgrade: takes no body"},
    {"/4012", "core", "stops every live view: takes no body"},
    {"/4027", "core", "stops the recording download: takes no body"},
    {"/6076", "core", "tells the core the PoE cameras' password changed: takes no body"},
    {"/6077", "core", "tells the core the users changed: takes no body"},
    {"/6084", "core", "stops the cameras' upgrade: takes no body"},
    {"/6088", "core", "starts the online upgrade: takes no body"},
    {"/7043", "core", "restarts the network: takes no body"},
    {"/7083", "core", "deletes the certificate request: takes no body"},
    {"/7085", "core", "deletes the certificate: takes no body"},
    // A bare number is the whole request: "1" is a valid one.
    {"/3002", "core", "takes a bare channel number: \"1\" resets channel 1's image"},
    {"/4014", "core", "takes a bare channel number: \"1\" logs an operation on channel 1"},
    {"/4017", "core", "takes a bare channel number: \"1\" logs an operation on channel 1"},
    {"/4024", "core", "takes a bare channel number: \"1\" logs a live view of channel 1"},
    {"/6102", "core", "takes a bare disk port: \"1\" formats disk 1"},
};

enum class who { admin, no_rights };
// like_twin: may change only what the case's twin changes, run just before it the same way.
enum class must { refuse, may_change, like_twin };
enum class core_mode { silent, short_records, oversized, garbage, twice, count };

const char *mode_name(core_mode m)
{
    switch (m) {
    case core_mode::silent: return "silent core";
    case core_mode::short_records: return "short answers";
    case core_mode::oversized: return "oversized answers";
    case core_mode::garbage: return "garbage answers";
    case core_mode::twice: return "answers twice";
    default: return "?";
    }
}

struct hostile {
    std::string name;
    who user;
    std::string method;
    std::string content_type;  // "" leaves it unset
    std::string query;
    std::string body;
    std::string content_length;  // "" gives the body's size
    must db;
    std::string twin_query, twin_body;  // of like_twin
};

std::string nested(size_t depth, char open, char close)
{
    return std::string(depth, open) + std::string(depth, close);
}

// Keys the modules' forms use most; every one of them gets each wrong type at once, so a
// resource sees its own keys mistyped whatever they are.
const char *const kKeys[] = {"channel", "chn", "id", "enable", "type", "mode", "index", "name", "time",
                             "start", "end", "num", "count", "page", "value", "speed", "preset", "action",
                             "status", "list", "data", "user", "password", "ip", "port", "disk",
                             "schedule", "week", "day", "flag"};

std::string all_keys(const std::string &value)
{
    std::string s = "{";
    for (const char *k : kKeys)
        s += std::string(s.size() > 1 ? "," : "") + "\"" + k + "\":" + value;
    return s + "}";
}

// The same as name=value pairs of a form or query.
std::string all_pairs(const std::string &value)
{
    std::string s;
    for (const char *k : kKeys)
        s += std::string(s.empty() ? "" : "&") + k + "=" + value;
    return s;
}

std::vector<hostile> make_table()
{
    const std::string big(100 * 1024, 'A');
    const std::string ctl("a=\x01\x02\x1b\x7f", 7);
    const std::string nul = std::string("{\"channel\":1,\"name\":\"a") + '\0' + "b\"}";
    const std::string bad_utf8 = "{\"name\":\"\xff\xfe\xc3\x28\xed\xa0\x80\",\"channel\":1}";
    const std::string json = "application/json", form = "application/x-www-form-urlencoded";
    const std::string multipart = "multipart/form-data; boundary=QVSWEEP";
    std::vector<hostile> t;
    auto add = [&](std::string n, who u, std::string m, std::string ct, std::string q, std::string b,
                   must d, std::string len = "") {
        t.push_back({std::move(n), u, std::move(m), std::move(ct), std::move(q), std::move(b), std::move(len), d, "", ""});
    };
    // A text holding a NUL is no text: refused where its twin is.
    auto add_twin = [&](std::string n, std::string m, std::string ct, std::string q, std::string b, std::string tq,
                        std::string tb) {
        t.push_back({std::move(n), who::admin, std::move(m), std::move(ct), std::move(q), std::move(b), "",
                     must::like_twin, std::move(tq), std::move(tb)});
    };
    // Queries.
    for (const std::string q : {"", "{", "channel=-1", "channel=64", "channel=65", "channel=2147483648",
                                "channel=4294967296", "id=99999999999999999999999", "id=-99999999",
                                "%ff%fe%c3%28=%00%01"})
        add("GET ?" + q.substr(0, 24), who::admin, "GET", "", q, "", must::may_change);
    add("GET 100 KB query", who::admin, "GET", "", "name=" + big, "", must::may_change);
    add("GET control bytes", who::admin, "GET", "", ctl, "", must::may_change);
    // Bodies that are no JSON object at all must change nothing.
    for (const std::string b : {"", "{", "null", "[]", "\"text\"", "1", "{\"channel\":"})
        add("JSON " + b, who::admin, "POST", json, "", b, must::refuse);
    add("JSON nesting 10000 deep (arrays)", who::admin, "POST", json, "", nested(10000, '[', ']'), must::refuse);
    add("JSON nesting 10000 deep (objects)", who::admin, "POST", json, "",
        [] { std::string s; for (int i = 0; i < 10000; i++) s += "{\"a\":"; s += "1"; return s + std::string(10000, '}'); }(),
        must::refuse);
    // Every key with each wrong type, huge and negative numbers and the channel edges.
    for (const std::string v : {"\"x\"", "[]", "{}", "null", "true", "1.5", "1e400", "-1", "64", "65",
                                "2147483648", "4294967296", "99999999999999999999999", "-99999999999"})
        add("JSON every key = " + v, who::admin, "POST", json, "", all_keys(v), must::may_change);
    add("JSON 100 KB strings", who::admin, "POST", json, "", all_keys("\"" + big + "\""), must::may_change);
    add("JSON NUL byte", who::admin, "POST", json, "", nul, must::may_change);
    add("JSON invalid UTF-8", who::admin, "POST", json, "", bad_utf8, must::may_change);
    add_twin("JSON every key = \"a\\u0000b\"", "POST", json, "", all_keys("\"a\\u0000b\""), "", all_keys("{}"));
    add_twin("form every key = a%00b", "POST", form, "", all_pairs("a%00b"), "", all_pairs(""));
    add_twin("GET every key = a%00b", "GET", "", all_pairs("a%00b"), "", all_pairs(""), "");
    // Body and CONTENT_LENGTH disagree.
    add("body longer than CONTENT_LENGTH", who::admin, "POST", json, "", all_keys("1"), must::refuse, "3");
    add("body shorter than CONTENT_LENGTH", who::admin, "POST", json, "", "{\"channel\":1}", must::refuse, "100000");
    add("CONTENT_LENGTH negative", who::admin, "POST", json, "", "{}", must::refuse, "-5");
    // Forms.
    add("form hostile", who::admin, "POST", form, "", "channel=-1&enable=abc&name=%00%ff&id=4294967296",
        must::may_change);
    add("form 100 KB", who::admin, "POST", form, "", "name=" + big, must::may_change);
    // Multipart, well formed and broken.
    add("multipart", who::admin, "POST", multipart, "",
        "--QVSWEEP\r\nContent-Disposition: form-data; name=\"file\"; filename=\"../../x.bin\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n\x01\x02garbage\r\n--QVSWEEP--\r\n",
        must::refuse);
    add("multipart without boundary", who::admin, "POST", "multipart/form-data", "", "--x\r\n\r\n", must::refuse);
    // A user without rights is refused whatever he sends, except on the resources every
    // session may call (a stored change is then his to make).
    add("no rights GET", who::no_rights, "GET", "", "channel=1", "", must::refuse);
    add("no rights JSON", who::no_rights, "POST", json, "", all_keys("1"), must::refuse);
    add("no rights JSON text", who::no_rights, "POST", json, "", all_keys("\"x\""), must::refuse);
    add("no rights multipart", who::no_rights, "POST", multipart, "",
        "--QVSWEEP\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\"\r\n\r\nx\r\n--QVSWEEP--\r\n",
        must::refuse);
    return t;
}

// ---- State of a worker's root -----------------------------------------------------------

std::string dump_db(const std::string &file)
{
    sqlite3 *db = nullptr;
    std::string out;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "<cannot open>";
    }
    sqlite3_busy_timeout(db, 5000);
    std::vector<std::string> tables;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        tables.push_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const std::string &t : tables) {
        out += "[" + t + "]\n";
        std::string sql = "SELECT * FROM \"" + t + "\" ORDER BY 1, 2";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK &&
            sqlite3_prepare_v2(db, ("SELECT * FROM \"" + t + "\"").c_str(), -1, &st, nullptr) != SQLITE_OK)
            continue;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); c++) {
                const void *b = sqlite3_column_blob(st, c);
                int n = sqlite3_column_bytes(st, c);
                out += fc_hex(std::string(static_cast<const char *>(b ? b : ""), b ? n : 0)) + "|";
            }
            out += "\n";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

thread_local std::set<std::string> *g_files;
thread_local size_t g_prefix;

std::set<std::string> list_files(const std::string &dir)
{
    std::set<std::string> files;
    g_files = &files;
    g_prefix = dir.size();
    nftw(
        dir.c_str(),
        [](const char *p, const struct stat *, int type, struct FTW *) {
            if (type == FTW_F || type == FTW_SL)
                g_files->insert(std::string(p + g_prefix));
            return 0;
        },
        16, FTW_PHYS);
    return files;
}

// Files the program keeps for itself on any request: the database with its journal, the
// sessions, the login guard, its log and lock, the core socket; and the simulation's list
// of programs it refused to start for want of a stub (nothing without a stub ever runs).
const char kSimCommandLog[] = "/sim/commands.log";

bool own_file(const std::string &f)
{
    for (const char *own : {qvpath::kDatabase, qvpath::kSessionStore, qvpath::kLoginGuardStore, qvpath::kCgiLog,
                            qvpath::kCgiLockFile, qvpath::kCoreSocket, kSimCommandLog})
        if (f.compare(0, std::strlen(own), own) == 0)
            return true;
    return false;
}

// Places a resource owns besides the program's own files.
struct owned_place {
    const char *path;
    const char *place;
};
const owned_place kOwnedPlaces[] = {
    {"/7080", qvpath::kSslDir},  // the certificate tool's work files
};

bool owned_by(const char *res, const std::string &f)
{
    for (const owned_place &o : kOwnedPlaces)
        if (std::strcmp(o.path, res) == 0 && f.compare(0, std::strlen(o.place), o.place) == 0)
            return true;
    return false;
}

bool copy_file(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return in && out;
}

// ---- The run ----------------------------------------------------------------------------

struct finding {
    std::string path;
    std::string what;
};

struct shared_state {
    std::string template_db;
    std::string template_bytes;  // the template database file as it is on disk
    std::string clean_dump;      // and as rows
    int user_id = 0;
    std::vector<const WebResEntry *> resources;
    std::vector<hostile> table;
    std::vector<cgi_answer> answers;  // of every module
    // Requests whose answer a module decodes count as reads: a refused request may still ask
    // (a waited change among them goes unseen); notices and operation-log records may not.
    std::set<int32_t> reads;
    std::atomic<size_t> next{0};
    std::atomic<long> runs{0};
    std::atomic<long> db_changes{0};  // runs that changed the database (then restored)
    std::mutex lock;
    std::vector<finding> findings;
    std::map<std::string, int> unjudged_hits;

    void report(const std::string &path, const std::string &what)
    {
        std::lock_guard<std::mutex> g(lock);
        if (findings.size() < 400)
            findings.push_back({path, what});
    }
};

const unjudged *unjudged_for(const char *path, const char *check)
{
    for (const unjudged &u : kUnjudged)
        if (std::strcmp(u.path, path) == 0 && std::strcmp(u.check, check) == 0)
            return &u;
    return nullptr;
}

std::vector<fc_rule> core_rules(const std::vector<cgi_answer> &answers, core_mode mode)
{
    std::vector<fc_rule> rules;
    if (mode == core_mode::silent)
        return rules;
    uint32_t seed = 12345;
    auto rnd = [&seed] { seed = seed * 1103515245u + 12345u; return static_cast<char>(seed >> 16); };
    std::set<int32_t> seen;
    for (const cgi_answer &a : answers) {
        int32_t req = static_cast<int32_t>(static_cast<uint32_t>(a.code) - 5000u);
        if (!seen.insert(req).second)
            continue;
        size_t rec = a.record_size == CGI_BYTES ? 64 : a.record_size;
        std::string p;
        switch (mode) {
        case core_mode::short_records: p = std::string(rec / 2, '\x7f'); break;
        case core_mode::oversized: p = std::string(std::min<size_t>(rec * 3 + 1, 256 * 1024) + 64 * 1024, '\xff'); break;
        case core_mode::garbage: for (size_t i = 0; i < rec * 2; i++) p += rnd(); break;
        case core_mode::twice: p = std::string(rec, '\0'); break;
        default: break;
        }
        fc_rule r;
        r.code = req;
        r.replies.push_back({0, 0, p, 0});
        if (mode == core_mode::twice)
            r.replies.push_back({0, 0, p, 0});
        rules.push_back(r);
    }
    return rules;
}

size_t count_answers(const std::string &out)
{
    size_t n = 0;
    for (size_t at = 0; (at = out.find("Content-type:", at)) != std::string::npos; at++)
        if (at == 0 || out[at - 1] == '\n')
            n++;
    return n;
}

struct worker {
    shared_state &s;
    TestRoot root;
    std::string admin_sid, user_sid;
    std::string db_file;
    std::string session_file, session_bytes;
    std::set<std::string> clean_files;
    std::vector<char> chunk = std::vector<char>(1 << 16);

    explicit worker(shared_state &st) : s(st)
    {
        db_file = root.path(qvpath::kDatabase);
        copy_file(s.template_db, db_file);
        char id[CGI_SESSION_ID_LEN + 1];
        std::string store = root.path(qvpath::kSessionStore);
        cgi_session_create(store.c_str(), "admin", 0, QV_USER_ADMIN, 0, id);
        admin_sid = id;
        cgi_session_create(store.c_str(), "sweep", s.user_id, 1, 0, id);
        user_sid = id;
        session_file = store;
        qv_read_file(store.c_str(), &session_bytes);
        clean_files = list_files(root.dir);
    }

    // Whether the database file still holds the template's very bytes. Any committed
    // change rewrites the file, so this settles almost every run; the rows are dumped and
    // compared only when the bytes differ.
    bool db_as_template()
    {
        int fd = ::open(db_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const std::string &want = s.template_bytes;
        size_t at = 0;
        bool same = true;
        for (;;) {
            ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n <= 0) {
                same = n == 0 && at == want.size();
                break;
            }
            if (at + static_cast<size_t>(n) > want.size() || std::memcmp(chunk.data(), want.data() + at, n) != 0) {
                same = false;
                break;
            }
            at += static_cast<size_t>(n);
        }
        ::close(fd);
        return same;
    }

    void restore_db()
    {
        copy_file(s.template_db, db_file);
        ::unlink((db_file + "-journal").c_str());
        ::unlink((db_file + "-wal").c_str());
        ::unlink((db_file + "-shm").c_str());
    }

    // What a run changed: stored rows, and the requests beyond reads it sent the core.
    struct outcome {
        bool rows_changed = false;
        std::vector<int32_t> changes;
    };

    // One run with its own checks (exit, time, stderr, answers, files left). When judged, also
    // what it changed; the database is restored either way.
    outcome run_one(const WebResEntry &res, const hostile &h, const std::string &query, const std::string &body,
                    fake_core *core, const std::string &where, bool judged)
    {
        CgiRequest req;
        req.method = h.method;
        req.path = res.path;
        req.query = query;
        if (!h.content_type.empty())
            req.content_type = h.content_type;
        req.body = body;
        if (!h.content_length.empty())
            req.content_length = h.content_length;
        req.cookie = "lang=en; userName=x; sessionId=" + (h.user == who::admin ? admin_sid : user_sid);
        req.env.push_back({"QV_SIM_TIME_DIVISOR", "10000"});
        CgiOptions opt;
        opt.timeout_ms = 60000;
        // What runs before sent just before they exited must not count as this run's.
        if (judged)
            fake_core_wait_idle(core, 5000);
        size_t sent_before = judged ? fake_core_requests(core).size() : 0;
        CgiResult r = run_cgi(root, req, opt);
        s.runs++;
        if (r.timed_out)
            s.report(res.path, where + ": no exit within 60 s");
        else if (r.term_signal || r.exit_status != 0)
            s.report(res.path, where + ": exit " + std::to_string(r.exit_status) + " signal " +
                                   std::to_string(r.term_signal));
        if (!r.err.empty())
            s.report(res.path, where + ": stderr: " + r.err.substr(0, 600));
        if (count_answers(r.out) > 1)
            s.report(res.path, where + ": more than one answer: " + r.out.substr(0, 200));

        // A logout (or a user change) ends the worker's sessions: every later run would stop
        // at the access gate.
        qv_write_file(session_file.c_str(), session_bytes.data(), session_bytes.size(), 0600);
        outcome o;
        if (judged) {
            // The requests sent just before the program exited are counted too.
            fake_core_wait_idle(core, 5000);
            std::vector<fc_request> sent = fake_core_requests(core);
            for (size_t i = sent_before; i < sent.size(); i++)
                if (!s.reads.count(sent[i].code))
                    o.changes.push_back(sent[i].code);
        }
        if (!db_as_template()) {
            s.db_changes++;
            o.rows_changed = judged && dump_db(db_file) != s.clean_dump;
            restore_db();
        }
        // Every new file goes, so that the next run, of whatever resource, starts clean.
        std::set<std::string> files = list_files(root.dir);
        for (const std::string &f : files)
            if (!clean_files.count(f) && !own_file(f)) {
                if (!owned_by(res.path, f))
                    s.report(res.path, where + ": left file " + f);
                ::unlink(root.path(f).c_str());
            }
        return o;
    }

    // A finding, or a hit of the unjudged list when the resource may fail that check.
    void judge(const WebResEntry &res, const char *check, const std::string &what)
    {
        if (const unjudged *u = unjudged_for(res.path, check)) {
            std::lock_guard<std::mutex> g(s.lock);
            s.unjudged_hits[std::string(u->path) + ": " + u->reason]++;
        } else {
            s.report(res.path, what);
        }
    }

    static std::string codes_text(const std::vector<int32_t> &codes)
    {
        std::string t;
        for (int32_t c : codes)
            t += (t.empty() ? "" : ", ") + std::to_string(c);
        return t;
    }

    void run_case(const WebResEntry &res, const hostile &h, core_mode mode, fake_core *core)
    {
        std::string where = h.name + " (" + mode_name(mode) + ")";
        if (h.db == must::like_twin) {
            outcome twin = run_one(res, h, h.twin_query, h.twin_body, core, where + ", its twin", true);
            outcome got = run_one(res, h, h.query, h.body, core, where, true);
            if (got.rows_changed && !twin.rows_changed)
                judge(res, "db", where + ": database changed where its twin changed nothing");
            if (!got.changes.empty() && twin.changes.empty())
                judge(res, "core", where + ": sent request " + codes_text(got.changes) +
                                       " where its twin sent nothing but reads");
            return;
        }
        bool refuse = h.db == must::refuse && !(h.user == who::no_rights && (res.right == web_right::any_session ||
                                                                             res.right == web_right::open));
        outcome got = run_one(res, h, h.query, h.body, core, where, refuse);
        if (got.rows_changed)
            judge(res, "db", where + ": database changed by a request that had to be refused");
        if (!got.changes.empty())
            judge(res, "core", where + ": sent request " + codes_text(got.changes) +
                                   " on a request that had to be refused");
    }

    void sweep(const WebResEntry &res)
    {
        for (int m = 0; m < static_cast<int>(core_mode::count); m++) {
            core_mode mode = static_cast<core_mode>(m);
            fake_core *core = fake_core_start(root.path(qvpath::kCoreSocket).c_str(), core_rules(s.answers, mode),
                                              nullptr);
            if (!core) {
                s.report(res.path, "cannot start the fake core");
                return;
            }
            for (size_t i = m; i < s.table.size(); i += static_cast<size_t>(core_mode::count))
                run_case(res, s.table[i], mode, core);
            fake_core_stop(core);
        }
    }

    void loop()
    {
        for (;;) {
            size_t i = s.next++;
            if (i >= s.resources.size())
                return;
            sweep(*s.resources[i]);
        }
    }
};

struct SweepRoot : ::testing::Environment {
    static TestRoot *root;
    void SetUp() override
    {
        root = new TestRoot();
        setenv("QV_SIM_ROOT", root->dir.c_str(), 1);
    }
    void TearDown() override { delete root; }
};
TestRoot *SweepRoot::root = nullptr;
::testing::Environment *const kEnv = ::testing::AddGlobalTestEnvironment(new SweepRoot);

// The template database: defaults, an enabled administrator and a user of type 1 with no
// right at all.
void make_template(std::string *file, int *user_id)
{
    ASSERT_EQ(qvdb_init_file(qvpath::kDatabase), 0) << qvdb_last_error();
    ASSERT_EQ(write_admin_user(qvpath::kDatabase, "admin", "21232f297a57a5a743894a0e4a801fc3"), 0);
    user_info u{};
    u.enable = 1;
    std::snprintf(u.name, sizeof u.name, "sweep");
    std::snprintf(u.password, sizeof u.password, "21232f297a57a5a743894a0e4a801fc3");
    u.type = 1;
    std::snprintf(u.created, sizeof u.created, "0");
    ASSERT_EQ(add_user(qvpath::kDatabase, &u), 0) << qvdb_last_error();
    *user_id = u.id;
    *file = SweepRoot::root->path(qvpath::kDatabase);
}

std::vector<const WebResEntry *> all_resources()
{
    std::vector<const WebResEntry *> v;
    const char *only = std::getenv("QV_SWEEP_ONLY");
    for (int i = 0; i < cgi_module_count(); i++) {
        const cgi_module *m = cgi_module_at(i);
        for (int r = 0; r < m->resource_count; r++) {
            const WebResEntry *e = &m->resources[r];
            if (only && !std::strstr((std::string(",") + only + ",").c_str(), (std::string(",") + e->path + ",").c_str()))
                continue;
            // A path served by two rows is swept once, as the row that wins.
            const WebResEntry *found = FindWebRes(e->path);
            if (found && std::find(v.begin(), v.end(), found) == v.end())
                v.push_back(found);
        }
    }
    return v;
}

TEST(Sweep, EveryResourceHoldsUnderHostileInput)
{
    shared_state s;
    ASSERT_NO_FATAL_FAILURE(make_template(&s.template_db, &s.user_id));
    qvdb_close_all();
    ASSERT_EQ(qv_read_file(s.template_db.c_str(), &s.template_bytes), 0);
    s.clean_dump = dump_db(s.template_db);
    s.resources = all_resources();
    s.table = make_table();
    for (int i = 0; i < cgi_module_count(); i++) {
        const cgi_module *m = cgi_module_at(i);
        s.answers.insert(s.answers.end(), m->answers, m->answers + m->answer_count);
    }
    for (const cgi_answer &a : s.answers)
        if (a.decoder)
            s.reads.insert(static_cast<int32_t>(static_cast<uint32_t>(a.code) - 5000u));
    ASSERT_FALSE(s.resources.empty());

    // A run mostly waits for its core answers: more runs than cores keep the cores busy.
    unsigned jobs = 3 * std::max(1u, std::thread::hardware_concurrency());
    if (const char *j = std::getenv("QV_SWEEP_JOBS"))
        jobs = static_cast<unsigned>(std::max(1, std::atoi(j)));
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<worker>> workers;
    for (unsigned j = 0; j < jobs; j++)
        workers.push_back(std::make_unique<worker>(s));
    for (auto &w : workers)
        threads.emplace_back([&w] { w->loop(); });
    for (std::thread &t : threads)
        t.join();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    for (const finding &f : s.findings)
        ADD_FAILURE() << f.path << ": " << f.what;
    for (const auto &u : s.unjudged_hits)
        std::printf("not judged (%d runs): %s\n", u.second, u.first.c_str());
    std::printf("sweep: %ld runs, %zu resources of %d modules, %zu cases each, %ld runs changed the database, "
                "%u parallel, %.1f s\n",
                s.runs.load(), s.resources.size(), cgi_module_count(), s.table.size(), s.db_changes.load(), jobs,
                secs);
}

// A path no module registered: the program writes nothing at all.
TEST(Sweep, UnregisteredPathsPrintNothing)
{
    for (const char *p : {"/9999", "/", "/10000", "/abc", "/1000/x", "/../etc", "/%00"}) {
        if (FindWebRes(p))
            continue;
        for (const char *method : {"GET", "POST"}) {
            CgiRequest req;
            req.method = method;
            req.path = p;
            req.content_type = "application/json";
            req.body = "{}";
            req.env.push_back({"QV_SIM_TIME_DIVISOR", "1000"});
            CgiResult r = run_cgi(*SweepRoot::root, req);
            EXPECT_EQ(r.out, "") << p;
            EXPECT_EQ(r.exit_status, 0) << p;
            EXPECT_EQ(r.err, "") << p;
        }
    }
}

} // namespace
