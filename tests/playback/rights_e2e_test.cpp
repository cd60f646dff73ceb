// Who may search and play back: the rows' rights through the access gate, and the channels
// of the user's remote playback text.

#include <initializer_list>

#include "tests/playback/playback_e2e.h"

namespace {

class Rights : public PlaybackE2E {
protected:
    // Logs in as an operator who may play back channel 1 only, with the rights given.
    void become_operator(std::initializer_list<web_right> rights) { PlaybackE2E::become_operator("01", "", rights); }
    std::string search(int chn)
    {
        return R"({"channelId": )" + std::to_string(chn) + R"(, "sid": -1, "streamType": 0, "time": "", "endTime": ""})";
    }
    std::string start(int chn)
    {
        return R"({"channelId": )" + std::to_string(chn) +
               R"(, "sid": 1, "startTime": "", "endTime": "", "playTime": ""})";
    }
};

TEST_F(Rights, ChannelsTheUserMayNotPlayBackAreRefused)
{
    become_operator({web_right::playback, web_right::retrieve});
    answer(REQ_RECORD_SEARCH, "");
    answer(REQ_PLAYBACK_START, words({-1}));
    expect_silent(post("/4000", search(0)));
    expect_silent(post("/4001", start(0)));
    expect_silent(post("/4001", start(2)));
    EXPECT_TRUE(requests().empty());

    expect_json(post("/4000", search(1)), R"({"status":"NO MATCHES"})");
    expect_json_error(post("/4001", start(1)));  // refused by the core
    EXPECT_EQ(codes(), (std::vector<int>{REQ_RECORD_SEARCH, REQ_PLAYBACK_START}));
}

TEST_F(Rights, SearchNeedsRetrievePlaybackNeedsPlayback)
{
    const auto forbidden = [](const CgiAnswer &a) {
        EXPECT_EQ(header_value(a.headers, "Status").rfind("403", 0), 0u) << a.headers;
    };
    become_operator({web_right::playback});
    forbidden(post("/4000", search(1)));
    forbidden(post("/4023", R"({"sid": 1})"));
    expect_text(post("/4004", R"({"num": 1, "sid": [1]})"), "OK");

    become_operator({web_right::retrieve});
    forbidden(post("/4001", start(1)));
    forbidden(post("/4004", R"({"num": 1, "sid": [1]})"));
    forbidden(get("/3004", ""));
    expect_json_error(post("/4023", R"({"sid": 1})"));  // no answer
    EXPECT_EQ(codes(), (std::vector<int>{REQ_PLAYBACK_PAUSE, REQ_RECORD_SEARCH_PAGE}));
}

} // namespace
