// The module's table as the CGI program sees it: paths of later work answer nothing.

#include "tests/video/video_e2e.h"

namespace {

using VideoFrame = VideoE2E;

TEST_F(VideoFrame, LaterPathsAreNotRegistered)
{
    // Motion, exceptions, analytics, fisheye settings: no handler yet, so no output at all.
    for (const char *path : {"/6010", "/6999", "/6131", "/6132", "/6098", "/6196"}) {
        SCOPED_TRACE(path);
        expect_silent(get(path, "1"));
        expect_silent(post(path, R"({"id": 1, "chnid": 1})"));
    }
    EXPECT_TRUE(requests().empty());
}

} // namespace
