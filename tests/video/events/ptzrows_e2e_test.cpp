// Single PTZ action rows end to end: add, list, update, delete, batch delete, people counting.

#include "tests/video/events/vevents_e2e.h"
#include "webcgi/video/events/ptz_action_rows.h"
#include "webcgi/frontend/action_rows_db.h"

namespace {

using PtzRows = EventPagesE2E;

// Returns the rows in use for one source, reading people counting through its own reader and all
// other types through the common one. The buffer has room for a full source and is then cut to the
// count reported by the reader.
std::vector<event_ptz_param> rows_of(int type, int chn)
{
    std::vector<event_ptz_param> rows(MAX_EVENT_ROWS);
    int count = 0;
    if (type == EVENT_PTZ_PEOPLECNT)
        EXPECT_EQ(read_peoplecnt_ptz_params(kDb, rows.data(), chn, &count), 0);
    else
        EXPECT_EQ(read_ptz_params(kDb, rows.data(), type, chn, &count), 0);
    rows.resize(static_cast<size_t>(count));
    return rows;
}

TEST_F(PtzRows, OnlyTheNumberOfTheActionTypeIsStored)
{
    // Action type 2 goes with the patrol number, so the preset and the pattern sent along are
    // dropped. Type 1 keeps the preset and type 3 the pattern.
    expect_text(post("/6160", R"({"type": 1, "chn_id": 4, "acto_ptz_channel": 7, "acto_ptz_type": 2,
        "acto_ptz_preset": 1, "acto_ptz_patrol": 2, "acto_ptz_pattern": 3})"),
                "OK");
    // Type 4 uses none of the three numbers, so all of them are stored as 0.
    expect_text(post("/6160", R"({"type": 1, "chn_id": 4, "acto_ptz_channel": 8, "acto_ptz_type": 4,
        "acto_ptz_preset": 1, "acto_ptz_patrol": 2, "acto_ptz_pattern": 3})"),
                "OK");
    auto rows = rows_of(1, 4);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].chn_id, 4);
    EXPECT_EQ(rows[0].acto_ptz_patrol, 2);
    EXPECT_EQ(rows[0].acto_ptz_preset + rows[0].acto_ptz_pattern, 0);
    EXPECT_EQ(rows[1].acto_ptz_preset + rows[1].acto_ptz_patrol + rows[1].acto_ptz_pattern, 0);
    // An add for a PTZ channel already there replaces its row.
    expect_text(post("/6160", R"({"type": 1, "chn_id": 4, "acto_ptz_channel": 7, "acto_ptz_type": 1, "acto_ptz_preset": 9})"),
                "OK");
    rows = rows_of(1, 4);
    // Still two rows, and the replaced one keeps its place at index 0.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].acto_ptz_type, 1);
    EXPECT_EQ(rows[0].acto_ptz_preset, 9);
    EXPECT_TRUE(requests().empty()) << "these pages notify nobody";
}

TEST_F(PtzRows, ListShowsRowsInUseWithFourKeys)
{
    expect_json(post("/6161", R"({"type": 2, "chn_id": 5})"), R"({"ptzInfo": []})");
    event_ptz_param rows[MAX_EVENT_ROWS];
    std::memset(rows, 0, sizeof rows);
    // The pattern 8 in the last field must not appear in the answer, which has keys for channel,
    // type, preset and patrol only.
    rows[0] = {5, 3, 0, 3, 0, 0, 8};
    // A PTZ channel of 0 marks the row as unused whatever its other fields hold. It sits between
    // two used rows, so a list that stopped at the first gap would miss channel 6.
    rows[1] = {5, 0, 0, 1, 4, 0, 0};  // not in use
    rows[2] = {5, 6, 0, 1, 2, 0, 0};
    ASSERT_EQ(write_ptz_params_all(kDb, rows, 2, 5), 0);
    expect_json(post("/6161", R"({"type": 2, "chn_id": 5})"),
                R"({"ptzInfo": [{"acto_ptz_channel": 3, "acto_ptz_type": 3, "acto_ptz_preset": 0, "acto_ptz_patrol": 0},
                                {"acto_ptz_channel": 6, "acto_ptz_type": 1, "acto_ptz_preset": 2, "acto_ptz_patrol": 0}]})");
    // A source the store does not hold lists nothing.
    expect_json(post("/6161", R"({"type": 2, "chn_id": 64})"), R"({"ptzInfo": []})");
}

TEST_F(PtzRows, UpdateReplacesTheRowOfTheOldChannelOrAdds)
{
    // The bodies here leave out "type", which then counts as 0, the alarm input type that rows_of
    // reads below.
    post("/6160", R"({"chn_id": 2, "acto_ptz_channel": 5, "acto_ptz_type": 1, "acto_ptz_preset": 1})");
    post("/6160", R"({"chn_id": 2, "acto_ptz_channel": 6, "acto_ptz_type": 1, "acto_ptz_preset": 2})");
    expect_text(post("/6163", R"({"chn_id": 2, "old_chn_id": 5, "acto_ptz_channel": 9, "acto_ptz_type": 3,
        "acto_ptz_pattern": 4})"),
                "OK");
    auto rows = rows_of(EVENT_PTZ_ALARM_IN, 2);
    ASSERT_EQ(rows.size(), 2u);
    // Channel 9 takes over the place of channel 5, so the row for channel 6 stays second.
    EXPECT_EQ(rows[0].acto_ptz_channel, 9);
    EXPECT_EQ(rows[0].acto_ptz_pattern, 4);
    EXPECT_EQ(rows[1].acto_ptz_channel, 6);
    // Without "old_chn_id" (0) no row matches: the row is added.
    expect_text(post("/6163", R"({"chn_id": 2, "acto_ptz_channel": 11, "acto_ptz_type": 1})"), "OK");
    EXPECT_EQ(rows_of(EVENT_PTZ_ALARM_IN, 2).size(), 3u);
}

TEST_F(PtzRows, DeleteAndBatchDelete)
{
    // Starts with channels 3 to 6. The single delete removes 4 and the batch removes 3 and 6,
    // which leaves 5.
    for (int ch : {3, 4, 5, 6})
        post("/6160", R"({"type": 1, "chn_id": 0, "acto_ptz_channel": )" + std::to_string(ch) + R"(, "acto_ptz_type": 1})");
    expect_text(post("/6162", R"({"type": 1, "chn_id": 0, "acto_ptz_channel": 4})"), "OK");
    // Deleting a channel that has no row still counts as success.
    expect_text(post("/6162", R"({"type": 1, "chn_id": 0, "acto_ptz_channel": 40})"), "OK");
    // The text "6" is skipped without stopping the batch, so the number after it is still handled.
    expect_text(post("/6164", R"({"type": 1, "chn_id": 0, "ptzChannel": [3, "6", 6]})"), "OK");
    // An empty list, or none at all, removes nothing and is no error.
    expect_text(post("/6164", R"({"type": 1, "chn_id": 0, "ptzChannel": []})"), "OK");
    expect_text(post("/6164", R"({"type": 1, "chn_id": 0})"), "OK");
    expect_json(post("/6161", R"({"type": 1, "chn_id": 0})"),
                R"({"ptzInfo": [{"acto_ptz_channel": 5, "acto_ptz_type": 1, "acto_ptz_preset": 0, "acto_ptz_patrol": 0}]})");
}

TEST_F(PtzRows, PeopleCountingUsesItsOwnRows)
{
    expect_text(post("/6160", R"({"type": 20, "chn_id": 3, "acto_ptz_channel": 2, "acto_ptz_type": 1, "acto_ptz_preset": 7})"),
                "OK");
    EXPECT_EQ(rows_of(EVENT_PTZ_PEOPLECNT, 3).size(), 1u);
    event_ptz_param common[MAX_EVENT_ROWS];
    int count = 0;
    // Reading type 20 from the common rows succeeds and finds nothing, so the row added above went
    // only to the people-counting store.
    ASSERT_EQ(read_ptz_params(kDb, common, 20, 3, &count), 0);
    EXPECT_EQ(count, 0) << "never the common rows";
    expect_text(post("/6163", R"({"type": 20, "chn_id": 3, "old_chn_id": 2, "acto_ptz_channel": 4, "acto_ptz_type": 0})"),
                "OK");
    // The update found the row by its old channel, 2, and put channel 4 in its place.
    EXPECT_EQ(rows_of(EVENT_PTZ_PEOPLECNT, 3)[0].acto_ptz_channel, 4);
    expect_text(post("/6162", R"({"type": 20, "chn_id": 3, "acto_ptz_channel": 4})"), "OK");
    EXPECT_TRUE(rows_of(EVENT_PTZ_PEOPLECNT, 3).empty());
}

TEST_F(PtzRows, RefusalsAnswerTheError)
{
    struct Case {
        const char *path;
        const char *body;
    };
    // The limit on sources depends on the type: the common rows take source 5 in the list test but
    // not 64, while people counting takes 3 but not 9. A fraction in a number field is refused
    // like a text value.
    const Case cases[] = {
        {"/6160", R"({"chn_id": -1, "acto_ptz_channel": 1})"},
        {"/6161", R"({"chn_id": -1})"},
        {"/6162", R"({"chn_id": 0, "acto_ptz_channel": -1})"},
        {"/6163", R"({"chn_id": -2, "acto_ptz_channel": 1})"},
        {"/6164", R"({"chn_id": -1, "ptzChannel": [1]})"},
        {"/6160", R"({"chn_id": "1", "acto_ptz_channel": 1})"},
        {"/6160", R"({"chn_id": 1, "acto_ptz_channel": 1, "acto_ptz_type": 1, "acto_ptz_preset": 1.5})"},
        // Sources and types the store does not hold: no success after a failed write.
        {"/6160", R"({"chn_id": 64, "acto_ptz_channel": 1})"},
        {"/6160", R"({"type": 20, "chn_id": 9, "acto_ptz_channel": 1})"},
        {"/6160", R"({"type": 64, "chn_id": 1, "acto_ptz_channel": 1})"},
        {"/6160", R"({"type": -1, "chn_id": 1, "acto_ptz_channel": 1})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        expect_text(post(c.path, c.body), "CGI ERROR");
    }
    // Only a body that cannot be parsed gets no answer; the wrong values above get the error text.
    expect_silent(post("/6160", "{oops"));
}

TEST_F(PtzRows, AFullSourceRefusesAnAdd)
{
    event_ptz_param rows[MAX_EVENT_ROWS];
    // Fills every row with channels 1 to 64, none of them 0, so no row counts as free.
    for (int i = 0; i < MAX_EVENT_ROWS; i++)
        rows[i] = {1, i + 1, 0, 1, 0, 0, 0};
    ASSERT_EQ(write_ptz_params_all(kDb, rows, 1, 1), 0);
    // Channel 99 has no row to replace and there is no free one, so the add fails.
    expect_text(post("/6160", R"({"type": 1, "chn_id": 1, "acto_ptz_channel": 99, "acto_ptz_type": 1})"), "CGI ERROR");
    // Channel 64 already has a row, and replacing it needs no free place, so this works on a full
    // source. It was the last one written, hence index 63 below.
    expect_text(post("/6160", R"({"type": 1, "chn_id": 1, "acto_ptz_channel": 64, "acto_ptz_type": 2})"), "OK");
    EXPECT_EQ(rows_of(1, 1)[63].acto_ptz_type, 2);
}

} // namespace
