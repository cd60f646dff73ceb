// The recording download end to end: headers and file names, the busy marker, the chunks of
// the core service turned into an AVI that ffprobe reads, the end and the interruption, and
// the channels a user may view or play back.

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/text.h"
#include "platform/avifile/avifile.h"
#include "tests/playback/liveview/avi_check.h"
#include "tests/playback/liveview/liveview_e2e.h"

namespace {

std::string chunk(const qv_avi_frame &h, int index, int len, const std::string &piece)
{
    return download_chunk(&h, index, len, piece);
}

std::string end_chunk(int len)
{
    return download_end_chunk(len);
}

// The chunks of a recording: each frame cut into pieces of at most piece_max bytes, then
// the end chunk unless cut_after frames were sent, which are followed by an interruption.
std::vector<std::string> recording_chunks(qv_avi_codec codec, const std::vector<std::string> &frames,
                                          size_t piece_max, int cut_after = -1)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < frames.size(); i++) {
        // With cut_after 4, frames 0 to 3 are sent whole and the interruption takes the place of
        // frame 4. A value at or beyond the number of frames never matches, and the recording then
        // ends normally.
        if (cut_after >= 0 && static_cast<int>(i) == cut_after) {
            out.push_back(end_chunk(DOWNLOAD_PIECE_INTERRUPTED));
            return out;
        }
        qv_avi_frame h = avi_frame_header(codec, frames[i], static_cast<int>(i));
        // The address belongs to the sender's memory and means nothing to the receiver, so an
        // arbitrary value must not change the result.
        h.data_ptr = 0xdeadbeef;
        int index = 0;
        // The piece index starts again at 0 for each frame, and each piece repeats the whole frame
        // header. A frame of 3001 bytes with piece_max 1000 gives pieces 0 to 3 of 1000, 1000,
        // 1000 and 1 bytes. An empty frame gives no chunk.
        for (size_t at = 0; at < frames[i].size(); at += piece_max, index++) {
            std::string piece = frames[i].substr(at, piece_max);
            out.push_back(chunk(h, index, static_cast<int>(piece.size()), piece));
        }
    }
    out.push_back(end_chunk(DOWNLOAD_PIECE_END));
    return out;
}

// Scripts the core service's side of a download and makes the matching web requests. A test calls
// stream before download, because the replies have to be in place when the request reaches the
// core service.
class Download : public LiveE2E {
protected:
    // One rule answers a single download request with all the chunks, in the order given.
    void stream(const std::vector<std::string> &chunks)
    {
        fc_rule r;
        r.code = REQ_RECORD_DOWNLOAD;
        for (const std::string &c : chunks)
            r.replies.push_back(fc_reply{ANS_RECORD_DOWNLOAD, 1, c, 0});
        rule(r);
    }
    // A download at a smaller time divisor: the writer's idle limit (about 60 s on the
    // device) must stay above the time the chunks take to arrive, also under sanitizers.
    CgiAnswer download(const std::string &body) { return post_env("/4013", body, {}, "20"); }
    std::string body(int chn, const char *start, const char *end)
    {
        return R"({"id": )" + std::to_string(chn) + R"(, "streamType": 1, "startTime": ")" + start +
               R"(", "endTime": ")" + end + R"("})";
    }
    // The state is the mere existence of the file. The temporary ofstream creates it empty and
    // closes it at once.
    void marker(bool on)
    {
        std::string p = root->path(qvpath::kPbDownload);
        if (on)
            std::ofstream(p) << "";
        else
            ::unlink(p.c_str());
    }
};

// The number before DDD is the channel's bit as a signed 64-bit value: channel 2 gives 4, and
// channel 63 sets the sign bit and gives -9223372036854775808. Each time follows without leading
// zeros and then as seconds since 1970. An end of 24:00 rolls over to 0:0:0 of the next day, in
// the name and in the request alike.
TEST_F(Download, HeadersFileNamesAndRequestTexts)
{
    struct {
        int chn;
        const char *start;
        const char *end;
        const char *name;
        const char *req_start;
        const char *req_end;
    } cases[] = {
        {2, "2024-01-05T10:00:00Z", "2024-01-05T11:00:00Z",
         "4DDD2024_1_5_10_0_0_1704448800-2024_1_5_11_0_0_1704452400_2.avi", "2024-1-5 10:0:0", "2024-1-5 11:0:0"},
        {63, "2024-01-05T10:00:00Z", "2024-01-05T24:00:00Z",
         "-9223372036854775808DDD2024_1_5_10_0_0_1704448800-2024_1_6_0_0_0_1704499200_63.avi", "2024-1-5 10:0:0",
         "2024-1-6 0:0:0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chn);
        // A fresh fixture for each case keeps the requests of the previous case out of the
        // one_request checks below.
        TearDown();
        SetUp();
        stream({end_chunk(DOWNLOAD_PIECE_END)});
        CgiAnswer a = download(body(c.chn, c.start, c.end));
        EXPECT_EQ(a.headers, std::string("Content-Type:application/octet-stream\r\nContent-Disposition: "
                                         "attachment; filename= ") +
                                 c.name);
        // A first chunk of -1: an AVI of no frames.
        EXPECT_EQ(a.body.substr(0, 4), "RIFF");
        // The file stops right after the movi mark, so no frame data follows.
        EXPECT_EQ(a.body.substr(a.body.size() - 4), "movi");
        auto r = one_request<record_download_req>(requests(), REQ_RECORD_DOWNLOAD);
        EXPECT_EQ(r.chn, c.chn);
        EXPECT_EQ(r.stream_type, 1);
        EXPECT_STREQ(r.start, c.req_start);
        EXPECT_STREQ(r.end, c.req_end);
        auto log = one_request<op_log_info>(requests(), REQ_OP_LOG_ADD);
        EXPECT_EQ(log.sub_type, OP_LOG_SUB_PLAYBACK);
        // Log records count channels from 1 while requests count from 0, so channel 63 is logged
        // as 64.
        EXPECT_EQ(log.chnid, c.chn + 1);
    }
}

TEST_F(Download, BusyMarkerStateAndStop)
{
    expect_text(post("/4019", "{}"), R"({"isOK": 1})");
    marker(true);
    expect_text(post("/4019", "{}"), R"({"isOK": 0})");
    expect_text(post("/4013", body(1, "2024-01-05T10:00:00Z", "2024-01-05T11:00:00Z")), "BUSY NOW");
    // Both the state query and the refused download are answered from the marker alone, without
    // asking the core service.
    EXPECT_TRUE(requests().empty());
    expect_text(post("/4027", "ignored"), "OK");
    // The stop request removes the marker itself; the next state query then reports a free
    // download.
    EXPECT_NE(::access(root->path(qvpath::kPbDownload).c_str(), F_OK), 0);
    expect_text(post("/4019", "{}"), R"({"isOK": 1})");
    // A second stop finds no marker and still stops.
    expect_text(post("/4027", ""), "OK");
    auto stops = requests(REQ_RECORD_DOWNLOAD_STOP);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_TRUE(stops[0].payload.empty());
}

TEST_F(Download, TestSourceFramesComeBackThroughFfprobe)
{
    char t[] = "/tmp/qvdl.XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    std::string dir = t;
    struct {
        qv_avi_codec codec;
        const char *name;
        // The small pieces force MJPEG frames over 1000 bytes to be joined from several chunks,
        // while H.264 uses the largest piece a record takes.
        size_t piece;
    } cases[] = {{QV_AVI_MJPEG, "mjpeg", 1000}, {QV_AVI_H264, "h264", DOWNLOAD_PIECE_MAX}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Both cases share the directory; dl.avi is truncated and written again for the second
        // one.
        std::vector<std::string> frames = make_test_frames(c.codec, 10, dir);
        ASSERT_EQ(frames.size(), 10u);
        stream(recording_chunks(c.codec, frames, c.piece));
        CgiAnswer a = download(body(0, "2024-01-05T10:00:00Z", "2024-01-05T11:00:00Z"));
        std::string file = dir + "/dl.avi";
        std::ofstream(file, std::ios::binary) << a.body;
        avi_probe p;
        ASSERT_TRUE(probe_avi(file, &p));
        EXPECT_EQ(p.codec, c.name);
        EXPECT_EQ(p.width, 160);
        EXPECT_EQ(p.height, 120);
        EXPECT_EQ(p.packets, 10);
        ASSERT_EQ(p.sizes.size(), frames.size());
        // A lost, repeated or misplaced piece boundary would show up as a packet of another size.
        for (size_t i = 0; i < frames.size(); i++)
            EXPECT_EQ(p.sizes[i], static_cast<int>(frames[i].size())) << i;
    }
    for (const std::string &f : qv_list_dir(dir))
        ::unlink((dir + "/" + f).c_str());
    ::rmdir(dir.c_str());
}

TEST_F(Download, InterruptionEndsTheDownloadWithWhatWasWritten)
{
    std::vector<std::string> frames;
    // Each frame is a run of its own letter and at least 3000 bytes long, so it takes three or
    // more pieces and can be told apart from the others in the answer.
    for (int i = 0; i < 6; i++)
        frames.push_back(std::string(3000 + i, static_cast<char>('a' + i)));
    std::vector<std::string> chunks = recording_chunks(QV_AVI_MJPEG, frames, 1000, 4);
    // Noise the decoder ignores: a short answer and a piece length beyond the record.
    qv_avi_frame h = avi_frame_header(QV_AVI_MJPEG, frames[0], 0);
    // Only the length field is too large; the piece itself is empty, so the record keeps its
    // normal size. Both insertions go to the front, which puts "short" first and this chunk
    // second, before any real frame.
    chunks.insert(chunks.begin(), chunk(h, 0, DOWNLOAD_PIECE_MAX + 1, ""));
    chunks.insert(chunks.begin(), "short");
    stream(chunks);
    CgiAnswer a = download(body(0, "2024-01-05T10:00:00Z", "2024-01-05T11:00:00Z"));
    // At most the four frames before the interruption, each whole.
    size_t found = 0;
    // The search needs the whole run of 3000 + i bytes, so a frame written in part is not counted.
    // Frames 4 and 5 were never sent and must not be found.
    for (int i = 0; i < 6; i++)
        if (a.body.find(frames[static_cast<size_t>(i)]) != std::string::npos) {
            EXPECT_LT(i, 4);
            found++;
        }
    EXPECT_LE(found, 4u);
    EXPECT_EQ(a.body.substr(0, 4), "RIFF");
}

TEST_F(Download, ChannelsTheUserMayNotViewOrPlayBackAreRefused)
{
    // The outcomes below fit one digit per channel, counted from 0: "01" lets channel 1 be played
    // back and "001" lets channel 2 be viewed. Hence live view of channel 1 and download of
    // channel 0 are refused.
    become_operator("01", "001", {web_right::live_view, web_right::retrieve});
    expect_silent(post("/4010", R"({"id": 1, "streamType": 0, "streamFrom": 0})"));
    expect_silent(post("/4013", body(0, "2024-01-05T10:00:00Z", "2024-01-05T11:00:00Z")));
    EXPECT_TRUE(requests().empty());
    stream({end_chunk(DOWNLOAD_PIECE_END)});
    EXPECT_TRUE(download(body(1, "2024-01-05T10:00:00Z", "2024-01-05T11:00:00Z")).complete);
    // Channel 2 passes the check and its request reaches the core service. The error comes from
    // the absence of a scripted answer, not from a missing right.
    expect_json_error(post("/4010", R"({"id": 2, "streamType": 0, "streamFrom": 0})"));
    // The download is logged before it is requested. The failed live start leaves no log entry, so
    // its request comes last.
    EXPECT_EQ(codes(), (std::vector<int>{REQ_OP_LOG_ADD, REQ_RECORD_DOWNLOAD, REQ_LIVE_START}));
}

} // namespace
