/*
 * Dumps the rows and files, runs a case while HeldDatabase keeps the write lock, then checks the
 * answer, the requests sent and a second dump against the first. After that it rebuilds the
 * fixture and runs the case again without the lock, where a dump has to differ. Both runs use
 * WebE2E::root, so the root must exist before the tree is walked.
 */
#include "tests/support/held_write.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <set>

#include "common/paths.h"
#include "tests/support/held_database.h"

void PrintTo(const held_write_case &c, std::ostream *os) { *os << c.path << " " << c.body.substr(0, 60); }

// For "/a/b.cgi" at index 3 this gives "pa_b_cgi_3". The index keeps two cases of one path apart,
// and the path must not be empty, since substr(1) would throw.
std::string held_write_name(const ::testing::TestParamInfo<held_write_case> &info)
{
    std::string name = "p";
    for (char ch : info.param.path.substr(1))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name + "_" + std::to_string(info.index);
}

namespace {

bool volatile_file(const std::string &real)
{
    const TestRoot &r = *WebE2E::root;
    // The main database is compared by its rows; the others by their bytes, which a failed
    // write leaves alone.
    for (const char *p : {qvpath::kDatabase, qvpath::kCgiLog, qvpath::kSessionStore, qvpath::kLoginGuardStore,
                          qvpath::kCoreSocket})
        if (real.rfind(r.path(p), 0) == 0)  // the file, its journal, its rotated copy
            return true;
    // Here just the journal is left out: the bytes of these two databases stay in the dump, so a
    // changed row in them shows up there.
    for (const char *p : {qvpath::kAnprDatabase, qvpath::kOemDatabase})
        if (real == r.path(p) + "-journal")
            return true;
    return false;
}

void dump_tree(const std::string &dir, std::string *out)
{
    for (const std::string &name : qv_list_dir(dir)) {
        std::string p = dir + "/" + name;
        struct stat st;
        // lstat does not follow links, and an entry that vanished after the listing is skipped.
        if (lstat(p.c_str(), &st) != 0 || volatile_file(p))
            continue;
        if (S_ISDIR(st.st_mode)) {
            *out += p + "/\n";
            dump_tree(p, out);
        } else {
            *out += p + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mode & 07777) + "\n" +
                    qv_slurp(p) + "\n";
        }
    }
}

std::vector<int> codes_of(const std::vector<fc_request> &reqs)
{
    std::vector<int> codes;
    for (const fc_request &r : reqs)
        codes.push_back(r.code);
    return codes;
}

CgiAnswer run_case(WebE2E &t, const held_write_case &c)
{
    return c.body.empty() ? t.get(c.path, c.query) : t.post(c.path, c.body);
}

} // namespace

std::string root_files_dump()
{
    std::string out;
    dump_tree(WebE2E::root->dir, &out);
    return out;
}

void expect_held_write_fails(WebE2E &t, const held_write_case &c)
{
    SCOPED_TRACE(c.path + " " + c.body);
    if (c.prepare)
        c.prepare(t);
    // Taken after prepare, so that the rows and files it makes belong to the expected state.
    const std::string rows = database_dump(), files = root_files_dump();
    CgiAnswer held;
    {
        // The lock ends with this block, before the dumps below are taken.
        HeldDatabase lock(WebE2E::root->path(c.db ? c.db : qvpath::kDatabase));
        held = run_case(t, c);
    }
    if (!c.failure.empty() && (c.failure[0] == '{' || c.failure[0] == '[')) {
        JsonPtr parsed(json_tokener_parse(c.failure.c_str()));
        if (parsed) {
            expect_json(held, c.failure);
        } else {  // the JSON CGI error, which is no JSON: its very bytes
            EXPECT_TRUE(held.complete);
            EXPECT_EQ(held.headers, kJsonHeader);
            EXPECT_EQ(held.body, c.failure);
        }
    } else {
        expect_text(held, c.failure);
    }
    // The codes in sent are allowed, not demanded: a case passes without sending them.
    for (int code : codes_of(t.requests()))
        EXPECT_TRUE(std::find(c.sent.begin(), c.sent.end(), code) != c.sent.end())
            << "request " << code << " sent although the write failed";
    EXPECT_EQ(database_dump(), rows) << "rows changed although the write failed";
    EXPECT_EQ(root_files_dump(), files) << "files changed although the write failed";

    // Free, the same request must change something, or the case never reached its write.
    t.TearDown();
    // SetUp restores the default rows and starts a new core, so prepare has to run again before
    // the second pair of dumps.
    t.SetUp();
    if (c.prepare)
        c.prepare(t);
    const std::string rows_before = database_dump(), files_before = root_files_dump();
    CgiAnswer freely = run_case(t, c);
    EXPECT_TRUE(database_dump() != rows_before || root_files_dump() != files_before)
        << "the case changes nothing when the database is free: " << freely.body;
}
