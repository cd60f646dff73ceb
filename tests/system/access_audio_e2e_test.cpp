// Access filter, diagnostic package and alarm audio files end to end.

#include <sys/stat.h>

#include <cstring>

#include "platform/qvdb/qvdb_rows.h"
#include "platform/qvstd/qvstd_base64.h"
#include "tests/system/maint_e2e.h"

namespace {

// Compares headers and body as exact text. The key in the error body has no quotes, so the body
// could not be checked by parsing it as JSON.
void expect_json_error(const CgiAnswer &a)
{
    EXPECT_EQ(a.headers, kJsonHeader);
    EXPECT_EQ(a.body, "{status:\"CGI ERROR\"}");
}

class Access : public MaintE2E {};

TEST_F(Access, FilterReadAndReplace)
{
    expect_json(get("/6300", ""), R"({"filterEnable":0,"filterType":1,"filterList":[]})");
    // Forty characters go in and the read below returns 31 of them, so a long address is cut, not
    // refused, and the rest of the list is still stored.
    std::string addr40(40, 'a');
    expect_text(post("/6301", R"({"filterEnable":1,"filterType":0,"filterList":[{"address_type":1,"address":")" +
                                  addr40 + R"("},{"address_type":2,"address":"10.0.0.1"}]})"),
                "OK");
    expect_json(get("/6300", ""), R"({"filterEnable":1,"filterType":0,"filterList":[{"address_type":1,"address":")" +
                                      std::string(31, 'a') + R"("},{"address_type":2,"address":"10.0.0.1"}]})");
    // Builds 101 entries. The missing filterType is not what gets this body refused, since the
    // accepted post at the end of the test leaves it out too; the length of the list is.
    std::string over = R"({"filterEnable":0,"filterList":[)";
    for (int i = 0; i < 101; i++)
        over += std::string(i ? "," : "") + R"({"address_type":1,"address":"1.1.1.1"})";
    over += "]}";
    // Besides the long list: no filterList at all, broken JSON, an address holding an escaped
    // newline, and filterEnable given as text instead of a number. A refused body gets no answer
    // text.
    for (const std::string &bad :
         {over, std::string(R"({"filterEnable":0})"), std::string("{x"),
          std::string(R"({"filterList":[{"address_type":1,"address":"a\nb"}]})"),
          std::string(R"({"filterEnable":"1","filterList":[]})")}) {
        SCOPED_TRACE(bad.substr(0, 50));
        expect_silent(post("/6301", bad));
    }
    // The count runs over the whole test. It is still 1 after five refused posts, so only the
    // accepted one sent a request.
    EXPECT_EQ(requests(1722).size(), 1u);
    // An empty list is valid and clears the stored one. The absent filterEnable and filterType are
    // stored as 0, which turns off the filter enabled above.
    expect_text(post("/6301", R"({"filterList":[]})"), "OK");
    expect_json(get("/6300", ""), R"({"filterEnable":0,"filterType":0,"filterList":[]})");
    EXPECT_EQ(requests(1722).size(), 2u);
}

// Lays out the service's answer: four zero bytes, the result as a native int32 at offset 4, then
// the path from offset 8 with its closing NUL.
std::string diag_answer(int32_t result, const std::string &path)
{
    std::string p(8, '\0');
    std::memcpy(&p[4], &result, 4);
    return p + path + std::string(1, '\0');
}

TEST_F(Access, DiagnosticPackageOnlyTheAnsweredPathIsStreamed)
{
    put_file("/tmp/diag 1.tgz", "PACKAGE");
    put_file("/tmp/other.tgz", "OTHER");
    // The answer has to be in place before "/6310" is requested; without one the page reports
    // "Failed", as DiagnosticFailures shows.
    answer(3528, diag_answer(0, "/tmp/diag 1.tgz"));
    // The path comes back percent-encoded, "/" as %2F and the space as %20, so it can be used
    // unchanged as the query of "/6311".
    expect_text(get("/6310", ""), "OK/%2Ftmp%2Fdiag%201.tgz\r\n");
    struct stat st;
    // The "/6310" request leaves a state file behind, readable and writable by its owner only.
    ASSERT_EQ(::stat(real(qvpath::kDiagnosticState).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto r = requests(3528);
    ASSERT_EQ(r.size(), 1u);
    // The request carries the directory in a fixed field of 64 bytes: 4 characters and 60 zero
    // bytes.
    EXPECT_EQ(r[0].payload, std::string("/tmp") + std::string(60, '\0'));
    // Another path, even under "/tmp", is refused and left in place.
    expect_silent(get("/6311", "%2Ftmp%2Fother.tgz"));
    EXPECT_EQ(qv_slurp(real("/tmp/other.tgz")), "OTHER");
    CgiAnswer a = get("/6311", "%2Ftmp%2Fdiag%201.tgz");
    EXPECT_EQ(a.headers,
              "Content-Type:application/octet-stream\r\nContent-Disposition: attachment; filename= diag 1.tgz");
    EXPECT_EQ(a.body, "PACKAGE");
    // Streaming removes the package, so the same link works once and the repeated request below
    // gets nothing.
    EXPECT_NE(::stat(real("/tmp/diag 1.tgz").c_str(), &st), 0);
    expect_silent(get("/6311", "%2Ftmp%2Fdiag%201.tgz"));
}

TEST_F(Access, DiagnosticFailures)
{
    expect_text(get("/6310", ""), "Failed");  // no answer
    answer(3528, diag_answer(-1, "/tmp/x"));
    expect_text(get("/6310", ""), "Failed");
    // The mere presence of this file, even empty, makes the page fail before it asks the service.
    // That is why the count below stays at the 2 requests of the earlier attempts.
    put_file("/tmp/tmp_diagnostic", "");
    expect_text(get("/6310", ""), "Failed");
    EXPECT_EQ(requests(3528).size(), 2u);
    expect_silent(get("/6311", "%2Ftmp%2Fx"));
}

class Audio : public MaintE2E {};

// Builds the full table of ten rows, ids 0 to 9, as raw structs back to back. Rows not named stay
// zeroed and so disabled; an id outside 0 to 9 is dropped without notice, and for a repeated id
// the last name wins.
std::string audio_rows(const std::vector<std::pair<int, std::string>> &enabled_names)
{
    std::string out;
    for (int i = 0; i < 10; i++) {
        audio_file_item it{};
        it.id = i;
        for (auto &[id, name] : enabled_names)
            if (id == i) {
                it.enable = 1;
                qv_copy_text(it.name, name.c_str());
            }
        out.append(reinterpret_cast<const char *>(&it), sizeof it);
    }
    return out;
}

// The result is read back as a C string, so it relies on the encoder closing it with a NUL inside
// the 256 bytes.
std::string url64(const std::string &s)
{
    char out[256];
    base64EncodeUrl(out, sizeof out, s.data(), s.size());
    return out;
}

TEST_F(Audio, ListShowsEnabledRowsAndDecodableNames)
{
    expect_json_error(get("/6320", ""));
    // "*" is not in the URL base64 alphabet, so row 5 is still listed but without a name. The
    // eight disabled rows do not appear at all.
    answer(4012, audio_rows({{2, url64("door bell")}, {5, "*bad*"}}));
    expect_json(get("/6320", ""),
                R"({"audioFileList":[{"id":2,"enable":1,"name":"door bell"},{"id":5,"enable":1}],"status":0})");
}

TEST_F(Audio, UploadAddRenameDelete)
{
    CgiAnswer up = upload("/6321", "bell.wav", "RIFF");
    // The upload is kept in "/tmp" under its encoded name, and that name is what the client hands
    // back as uploadName.
    std::string stored = url64("bell.wav");
    expect_text(up, "CGI OK status:[0], data:[" + stored + "]");
    EXPECT_EQ(qv_slurp(real("/tmp/" + stored)), "RIFF");

    expect_text(upload("/6321", "song.mp3", "ID3"), "CGI ERROR status:[-1], data:[]");
    for (const std::string &f : qv_list_dir(real("/tmp")))
        EXPECT_EQ(f.find("mp3"), std::string::npos) << f;

    // Names that leave "/tmp" or do not name a prepared WAV file: nothing touched, no request.
    for (const std::string &bad : {std::string("../x"), std::string("a/b"), url64("x.txt"), url64("none.wav")}) {
        SCOPED_TRACE(bad);
        expect_json_error(post("/6322", R"({"uploadName":")" + bad + R"(","name":"Bell"})"));
    }
    EXPECT_TRUE(requests(4013).empty());
    // The explicit length 4 matters: built from the literal alone, the string would end at the
    // first NUL and be empty.
    answer(4013, std::string("\0\0\0\0", 4));
    expect_json(post("/6322", R"({"uploadName":")" + stored + R"(","name":"Bell"})"), R"({"status":0})");
    // The add puts the sound under the encoded new name, "Bell" without an extension, and the
    // request below carries that same encoded name at the start of a 128-byte payload.
    EXPECT_EQ(qv_slurp(real("/tmp/" + url64("Bell"))), "RIFF");
    auto add = requests(4013);
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].payload.size(), 128u);
    EXPECT_STREQ(add[0].payload.c_str(), url64("Bell").c_str());

    // 1024 is bit 10, one past the ids 0 to 9, so it is refused before any request. The mask 4
    // used below is bit 2.
    expect_json_error(post("/6323", R"({"idMask":1024})"));
    EXPECT_TRUE(requests(4014).empty());
    expect_json_error(post("/6323", R"({"idMask":4})"));  // no answer: no op-log
    answer(4014, std::string("\0\0\0\0", 4));
    // Little-endian 5. The page passes the service's status on to the client instead of turning it
    // into an error body.
    answer(4015, std::string("\x05\0\0\0", 4));
    answer(4016, std::string("\0\0\0\0", 4));
    expect_json(post("/6323", R"({"idMask":4})"), R"({"status":0})");
    expect_json(post("/6324", R"({"id":3,"name":"New"})"), R"({"status":5})");
    expect_json(post("/6325", R"({"id":3})"), R"({"status":0})");
    // Logged: the add, the answered delete and the rename; never the action.
    EXPECT_EQ(requests(3485).size(), 3u);
}

} // namespace
