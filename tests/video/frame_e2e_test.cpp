// The module's table as the CGI program sees it: paths outside it answer nothing.

#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb_video.h"
#include "tests/support/held_database.h"
#include "tests/video/video_e2e.h"
#include "webcgi/video/video_records.h"

namespace {

using VideoFrame = VideoE2E;

TEST_F(VideoFrame, PathsOutsideTheTableAreNotRegistered)
{
    // Every path of the module has its handler; numbers between them answer nothing.
    for (const char *path : {"/6187", "/6188"}) {
        SCOPED_TRACE(path);
        expect_silent(get(path, "1"));
        expect_silent(post(path, R"({"id": 1, "chnid": 1})"));
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(VideoFrame, AFailedDatabaseWriteIsNotAnsweredAsSuccess)
{
    // Another writer holds the database past the busy timeout: the pages' writes fail.
    CgiAnswer osd, io;
    {
        HeldDatabase held(root->path(qvpath::kDatabase));
        osd = post("/6001", R"({"camId": 2, "camName": "x", "showName": 1, "showDate": 1,
            "showWeek": 1, "dateFormat": 0, "timeFormat": 0, "datePosX": 1, "datePosY": 1, "namePosX": 1,
            "namePosY": 1, "alpha": 1})");
        io = post("/6091", R"({"camId": 2, "enable": 1, "type": 0, "triActions": 1, "triChannels": "1"})");
    }

    expect_text(osd, "CGI ERROR");
    expect_text(io, "CGI ERROR");
    // Neither the change notice, the camera's part nor an operation-log record went out.
    EXPECT_TRUE(requests().empty());
    cameraio_info row;
    std::memset(&row, 0, sizeof row);
    ASSERT_EQ(read_cameraio(qvpath::kDatabase, &row, 2), 0);
    EXPECT_EQ(row.enable, 0);
}

} // namespace
