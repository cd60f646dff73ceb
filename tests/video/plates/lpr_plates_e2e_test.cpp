// Plate lists end to end: batches of each operation, the decoding of plates, the answer
// kinds, and the list file as SQLite sees it.

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_anpr.h"
#include "tests/video/plates/lpr_e2e.h"
#include "tests/support/held_database.h"
#include "webcgi/video/plates/lpr_records.h"
#include "webcgi/frontend/json.h"

namespace {

// Adds, deletes and changes plates through /6184, /6183 and /6185 and then reads the list database
// itself to see what was stored. The fixture removes that file before a test, so entry counts
// start from nothing. `entry` looks up one plate's type and `entries` counts the list, while
// `add_body` builds the add request. Later tests go below the pages: they open the file with
// another SQLite client, hold the databases so that writes fail, and call the batch functions
// directly.
const char *const kListDb = qvpath::kAnprDatabase;

// The list file starts empty in every test.
class Plates : public LprPages {
protected:
    // The base SetUp runs first because the root path is used here. Connections are closed before
    // the file is removed, since an open SQLite handle would go on using the deleted file. A
    // missing file is fine, so the result of remove is ignored.
    void SetUp() override
    {
        LprPages::SetUp();
        qvdb_close_all();
        std::remove(root->path(kListDb).c_str());
    }
};

// Type of the entry of plate, "-" when there is none.
std::string entry(const char *plate)
{
    anpr_list_item it;
    std::memset(&it, 0, sizeof it);
    // A failed read and a missing plate both give "-", so this result alone does not tell them
    // apart.
    if (read_anpr_list_plate(kListDb, &it, plate) != 0)
        return "-";
    EXPECT_STREQ(it.plate, plate);
    return it.type;
}

int entries()
{
    // Room for 64 entries, so larger lists are counted with count_rows instead. A failed read
    // gives -1, which cannot be mistaken for an empty list.
    anpr_list_item items[64];
    int n = -1;
    return read_anpr_lists(kListDb, items, 64, &n) == 0 ? n : -1;
}

// The count is passed apart from the plates so that a test can make the two disagree.
std::string add_body(int cnt, const std::string &plates)
{
    return R"({"cnt": )" + std::to_string(cnt) + R"(, "plate": [)" + plates + "]}";
}

TEST_F(Plates, AddTakesCountAndArrayTogether)
{
    struct Case {
        int cnt;
        const char *plates;
        const char *answer;  // null: the JSON error
    } cases[] = {
        {0, R"(["black", "A1"])", nullptr},
        {10001, R"(["black", "A1"])", nullptr},
        {1, R"(["black", "A1"], ["white", "A2"])", R"({"count": 1})"},
        {10000, R"(["black", "B1"])", R"({"count": 1})"},
        {5, R"(["black", "C1"], ["white", "C2"], ["vistor", "C3"])", R"({"count": 3})"},
        {3, R"(["black", "%25"], ["black", ""], ["white", "%"])", R"({"count": 2})"},  // "" is no key
        {2, "", nullptr},
    };
    // The cases run in order on one list, and the smaller of count and array length decides how
    // much is taken: count 1 with two plates stores one, count 5 with three stores three. Counts 0
    // and 10001 and an empty array are refused.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plates);
        CgiAnswer a = post("/6184", add_body(c.cnt, c.plates));
        if (c.answer)
            expect_json(a, c.answer);
        else
            expect_json_error(a);
    }
    EXPECT_EQ(entry("A1"), "black");
    // A2 was second in a request whose count was 1, so it was never taken.
    EXPECT_EQ(entry("A2"), "-");
    EXPECT_EQ(entry("C3"), "vistor");
    EXPECT_EQ(entry("%"), "white");  // "%25" decoded, then replaced by the later "%"
    // A1, B1, C1, C2, C3 and "%" remain. The refused cases added nothing.
    EXPECT_EQ(entries(), 6);
    for (const char *bad : {R"({"cnt": "1", "plate": [["b", "X"]]})", "x", ""})
        expect_json_error(post("/6184", bad));
    EXPECT_TRUE(requests().empty());
}

TEST_F(Plates, PlatesAreCutThenDecoded)
{
    // 80 characters: the first 63 are kept, then decoded ("%41" -> "A"); the escape cut at
    // character 63 stays as written.
    std::string plate = std::string(57, 'x') + "%41%4" + std::string(80 - 62, 'y');
    expect_json(post("/6184", add_body(2, R"(["white", ")" + plate + R"("], ["blacklist-longer-than-15", "%E4%BA%AC%41"])")),
                R"({"count": 2})");
    // The 57 x, the five characters "%41%4" and one y make up the 63 kept. Decoding turns "%41"
    // into "A" and leaves "%4y", as y is no hex digit.
    EXPECT_EQ(entry((std::string(57, 'x') + "A%4y").c_str()), "white");
    // The type is cut to 15 characters. The literal is split before "A" because a hex escape takes
    // all hex digits that follow and would swallow it.
    EXPECT_EQ(entry("\xe4\xba\xac" "A"), "blacklist-longe");
}

TEST_F(Plates, DeleteAndItsAnswerKinds)
{
    expect_json(post("/6184", add_body(3, R"(["black", "D1"], ["black", "D 2"], ["white", "D3"])")),
                R"({"count": 3})");
    // The count may exceed the array. "D%202" decodes to "D 2", the name under which the add
    // stored it.
    expect_text(post("/6183", R"({"cnt": 3, "plate": ["D1", "D%202"]})"), "OK");
    EXPECT_EQ(entry("D1"), "-");
    EXPECT_EQ(entry("D 2"), "-");
    EXPECT_EQ(entry("D3"), "white");
    // Deleting a plate that is not listed counts as success.
    expect_text(post("/6183", R"({"cnt": 1, "plate": ["nothing"]})"), "OK");
    // These bodies parse but have a bad count or no plates, which gives the text error. A body
    // that does not parse gives the JSON error below.
    for (const char *bad : {R"({"cnt": 0, "plate": ["D3"]})", R"({"cnt": 10001, "plate": ["D3"]})",
                            R"({"cnt": 1, "plate": []})", R"({"cnt": 1})"})
        expect_text_error(post("/6183", bad));
    for (const char *bad : {"x", ""})
        expect_json_error(post("/6183", bad));
    EXPECT_EQ(entry("D3"), "white");
}

TEST_F(Plates, AStoredPlateHoldsZerosAfterItsText)
{
    // A decoded plate is shorter than the text that came: no byte of that text may stay in
    // the row behind the plate's end.
    struct {
        const char *path, *body, *plate;
    } cases[] = {
        {"/6184", R"({"cnt": 1, "plate": [["black", "A%31%32%33%34%35"]]})", "A12345"},
        {"/6185", R"({"cnt": 1, "plate": [["A12345", "white", "B%39%39"]]})", "B99"},
    };
    // The order matters: the second case changes the plate that the first one added.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        post(c.path, c.body);
        anpr_list_item it;
        // A non-zero fill keeps the test's own buffer from supplying the zeros it looks for.
        std::memset(&it, 0xAA, sizeof it);
        ASSERT_EQ(read_anpr_list_plate(kListDb, &it, c.plate), 0);
        std::string padded(c.plate);
        // Widening to the full field lets the comparison cover the bytes after the terminator,
        // which a C string comparison would skip.
        padded.resize(sizeof it.plate, '\0');
        EXPECT_EQ(std::string(it.plate, sizeof it.plate), padded);
    }
}

TEST_F(Plates, UpdateMovesAnEntryAndKeepsItWhenTheNewPlateCannotBeStored)
{
    expect_json(post("/6184", add_body(3, R"(["black", "E1"], ["white", "E2"], ["black", "E3"])")),
                R"({"count": 3})");
    // To a plate without an entry, and onto one that has an entry.
    expect_text(post("/6185", R"({"cnt": 2, "plate": [["E1", "visitor", "N%31"], ["E2", "black", "E3"]]})"), "OK");
    EXPECT_EQ(entry("E1"), "-");
    EXPECT_EQ(entry("N1"), "visitor");
    EXPECT_EQ(entry("E2"), "-");
    EXPECT_EQ(entry("E3"), "black");
    // Three entries became two, because E2 moved onto the existing E3 and took its place.
    EXPECT_EQ(entries(), 2);
    // A new plate that decodes to nothing is no key: the old entry stays, the page is told.
    expect_text_error(post("/6185", R"({"cnt": 1, "plate": [["N1", "white", ""]]})"));
    EXPECT_EQ(entry("N1"), "visitor");
    // An empty array is accepted here, while add and delete answer it with an error.
    expect_text(post("/6185", R"({"cnt": 1, "plate": []})"), "OK");
    expect_json_error(post("/6185", ""));
    for (const char *bad : {"x", R"({"cnt": 0})", R"({"cnt": 10001})"})
        expect_text_error(post("/6185", bad));
}

TEST_F(Plates, ListFileIsSoundForSqlite)
{
    // F1 comes twice. The answer counts four plates taken, though the second F1 replaces the first
    // and three rows result.
    expect_json(post("/6184", add_body(4, R"(["black", "F1"], ["white", "F2"], ["white", "F1"], ["v", "F3"])")),
                R"({"count": 4})");
    expect_text(post("/6185", R"({"cnt": 1, "plate": [["F3", "black", "F4"]]})"), "OK");
    const std::string file = root->path(kListDb);
    // Closes this process's connections so that the separate Python process opens a file nobody
    // here is still using.
    qvdb_close_all();
    // Needs python3 on the path. The backslashes pass through C++ and then the shell, so that
    // Python receives plain double quotes around the SQL text.
    std::string cmd = "python3 -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                      "print(c.execute('PRAGMA integrity_check').fetchone()[0]); "
                      "print(c.execute(\\\"SELECT count(*), count(DISTINCT name) FROM qv_named_rows WHERE "
                      "kind='anpr_list'\\\").fetchone())\" '" +
                      file + "'";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char out[256] = {};
    size_t n = fread(out, 1, sizeof out - 1, p);
    pclose(p);
    // Three rows with three distinct names: F1, F2 and F4, the last being the renamed F3.
    EXPECT_EQ(std::string(out, n), "ok\n(3, 3)\n");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Plates, AFailedDatabaseWriteIsNotAnsweredAsSuccess)
{
    expect_json(post("/6184", add_body(1, R"(["black", "G1"])")), R"({"count": 1})");
    // Declared outside the blocks because the answers are checked after both databases are
    // released, when the list can be read again.
    CgiAnswer add, change, mode;
    {
        HeldDatabase held(root->path(kListDb));
        add = post("/6184", add_body(1, R"(["white", "G2"])"));
        change = post("/6185", R"({"cnt": 1, "plate": [["G1", "white", "G3"]]})");
    }
    {
        // The mode's action row is in the main database, not the list file, so that one is held
        // for this post.
        HeldDatabase held(root->path(qvpath::kDatabase));
        mode = post("/6180", R"({"chnid": 1, "mode": 1, "enable": 1})");
    }
    expect_json_error(add);
    expect_text_error(change);
    expect_text_error(mode);
    // The change to G3 could not be stored, so the old entry must still be there with its old
    // type.
    EXPECT_EQ(entry("G1"), "black");
    EXPECT_EQ(entry("G2"), "-");
    EXPECT_EQ(entry("G3"), "-");
    EXPECT_TRUE(requests().empty());  // no notice of a change that was not stored
}

TEST_F(Plates, AFullBatchIsOneTransaction)
{
    // The largest batch the pages may send; one plate without a key refuses it whole.
    std::vector<anpr_list_item> items(10000);
    for (size_t i = 0; i < items.size(); i++) {
        std::memset(&items[i], 0, sizeof items[i]);
        // Five padded digits give unique names from P00000 to P09999.
        std::snprintf(items[i].plate, sizeof items[i].plate, "P%05zu", i);
        std::strcpy(items[i].type, "white");
    }
    // The bad plate is the last one, so 9999 good ones come before it. The count of 0 below shows
    // that none of them stayed.
    items.back().plate[0] = '\0';
    EXPECT_EQ(write_anpr_list_replace_batch(kListDb, items.data(), 10000), -1);
    EXPECT_EQ(entries(), 0);
    std::strcpy(items.back().plate, "P09999");
    ASSERT_EQ(write_anpr_list_replace_batch(kListDb, items.data(), 10000), 0);
    EXPECT_EQ(count_rows(root->path(kListDb), "SELECT count(*) FROM qv_named_rows WHERE kind='anpr_list'"), 10000);
    // Deletes the first 9999 items and leaves P09999, so the count passed, not the array's length,
    // sets the limit.
    ASSERT_EQ(delete_anpr_lists(kListDb, items.data(), 9999), 0);
    EXPECT_EQ(entry("P09999"), "white");
    EXPECT_EQ(entries(), 1);
}

// Follows a user's session over mode actions, plates and settings, in which each step must work
// with what the earlier ones left behind.
TEST_F(Plates, ScenarioBlackListOnChannelTwo)
{
    // Black-list actions on channel 2, read back as the page shows them.
    expect_text(post("/6180", R"({"chnid": 2, "mode": 0, "enable": 1, "dialog": {"triAlarms": 1, "interval": 30,
        "effective": [[["00:00", "24:00", 1]]]}})"),
                "OK");
    CgiAnswer a = post("/6179", R"({"chnid": 2, "mode": 0})");
    JsonPtr got(json_tokener_parse(a.body.c_str()));
    ASSERT_TRUE(got) << a.body;
    EXPECT_EQ(qv_json_get_int(got.get(), "enable"), 1);
    EXPECT_EQ(qv_json_get_int(got.get(), "interval"), 30);

    // Three plates, one renamed, one deleted.
    expect_json(post("/6184", add_body(3, R"(["black", "AB%20123"], ["black", "CD-456"], ["black", "EF789"])")),
                R"({"count": 3})");
    expect_text(post("/6185", R"({"cnt": 1, "plate": [["CD-456", "black", "CD-457"]]})"), "OK");
    expect_text(post("/6183", R"({"cnt": 1, "plate": ["EF789"]})"), "OK");
    EXPECT_EQ(entry("AB 123"), "black");
    EXPECT_EQ(entry("CD-457"), "black");
    EXPECT_EQ(entry("CD-456"), "-");
    EXPECT_EQ(entry("EF789"), "-");
    EXPECT_EQ(entries(), 2);

    // The detection settings, read and saved back without the password the page never sees.
    anpr_settings cam;
    std::memset(&cam, 0, sizeof cam);
    cam.chnid = 2;
    cam.enable = 1;
    std::strcpy(cam.post_http_password, "kept");
    answer(REQ_ANPR_SETTINGS_GET, fc_bytes(cam));
    answer(REQ_ANPR_SETTINGS_SET, fc_bytes(int32_t{0}));
    a = post("/6181", R"({"chnid": 2})");
    // Replaces the tree from the mode query with the settings answer, which is then edited and
    // posted back.
    got.reset(json_tokener_parse(a.body.c_str()));
    ASSERT_TRUE(got) << a.body;
    EXPECT_STREQ(qv_json_get_string(got.get(), "post_http_password"), "");
    // json-c replaces the value under an existing key and takes over the new number object, so it
    // must not be released here.
    json_object_object_add(got.get(), "confidence", json_object_new_int(90));
    expect_text(post("/6182", json_object_to_json_string(got.get())), "OK");

    auto reqs = requests();
    // The first settings query is the page's own read. The second belongs to the save, which has
    // to look up the password because the posted one is empty.
    EXPECT_EQ(codes(reqs), (std::vector<int>{REQ_ANPR_MODE_CHANGED, REQ_ANPR_SETTINGS_GET, REQ_ANPR_SETTINGS_GET,
                                             REQ_ANPR_SETTINGS_SET}));
    anpr_settings sent = one_request<anpr_settings>(reqs, REQ_ANPR_SETTINGS_SET);
    EXPECT_STREQ(sent.post_http_password, "kept");
    // The edited value arrives next to the untouched ones: confidence was 0 in the camera's record
    // and is sent as 90, while enable stays 1.
    EXPECT_EQ(sent.confidence, 90);
    EXPECT_EQ(sent.enable, 1);
}

} // namespace
