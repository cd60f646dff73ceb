#pragma once
// Live view and download end to end on the shared fixture.

#include <cstring>
#include <string>
#include <vector>

#include "tests/playback/playback_e2e.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/playback/playback_live_records.h"
#include "webcgi/playback/playback_records.h"

// One 6173 record: the chunk head (frame header, piece index and length) and the piece, the
// rest of the record zero.
inline std::string download_chunk(const void *frame_header, int32_t index, int32_t len, const std::string &piece)
{
    std::string rec(DOWNLOAD_CHUNK_SIZE, '\0');
    if (frame_header)
        std::memcpy(&rec[0], frame_header, 88);
    std::memcpy(&rec[88], &index, 4);
    std::memcpy(&rec[92], &len, 4);
    std::memcpy(&rec[96], piece.data(), piece.size());
    return rec;
}

// The end (-1) or interruption (-2) chunk.
inline std::string download_end_chunk(int32_t len)
{
    return download_chunk(nullptr, 0, len, "");
}

template <class T>
std::string as_payload(const T &rec)
{
    return std::string(reinterpret_cast<const char *>(&rec), sizeof rec);
}

class LiveE2E : public PlaybackE2E {
protected:
    // A request with further CGI variables.
    CgiAnswer post_env(const std::string &path, const std::string &body,
                       std::vector<std::pair<std::string, std::string>> env, const char *divisor = "1000")
    {
        CgiRequest req;
        req.method = "POST";
        req.path = path;
        req.content_type = "application/json";
        req.body = body;
        req.cookie = "lang=en; userName=guest; sessionId=" + sid;
        req.env = std::move(env);
        req.env.push_back({"QV_SIM_TIME_DIVISOR", divisor});
        CgiResult r = run_cgi(*root, req);
        EXPECT_EQ(r.exit_status, 0) << path;
        return split_answer(r.out);
    }
};
