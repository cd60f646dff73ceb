// The download's memory does not grow with the recording: the peak resident memory (wait4)
// of the serving process for 256 MiB of frames stays within 16 MiB of that for 4 MiB.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/playback/liveview/liveview_e2e.h"

extern char **environ;

namespace {

class DownloadMemory : public LiveE2E {
protected:
    // Streams mib MiB as frames of 600,000 bytes (one piece each), then the end chunk, and
    // returns the serving process's peak resident memory in KiB.
    long peak_kib(int mib)
    {
        fc_rule r;
        r.code = REQ_RECORD_DOWNLOAD;
        const int32_t frame = 600000;
        int frames = static_cast<int>((static_cast<int64_t>(mib) << 20) / frame);
        unsigned char frame_header[88] = {};
        std::memcpy(&frame_header[40], &frame, 4);
        std::string rec = download_chunk(frame_header, 0, frame, std::string(frame, 'x'));
        for (int i = 0; i < frames; i++)
            r.replies.push_back(fc_reply{ANS_RECORD_DOWNLOAD, 1, rec, 0});
        r.replies.push_back(fc_reply{ANS_RECORD_DOWNLOAD, 1, download_end_chunk(DOWNLOAD_PIECE_END), 0});
        rule(r);

        std::string body = R"({"id": 0, "streamType": 0, "startTime": "2024-01-05T10:00:00Z",
                               "endTime": "2024-01-05T11:00:00Z"})";
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TZ=UTC", "GATEWAY_INTERFACE=CGI/1.1",
                                        "REQUEST_METHOD=POST", "PATH_INFO=/4013", "REMOTE_ADDR=192.0.2.7",
                                        "HTTP_HOST=127.0.0.1:8080", "QV_SIM_ROOT=" + root->dir,
                                        "CONTENT_TYPE=application/json",
                                        "CONTENT_LENGTH=" + std::to_string(body.size()),
                                        "HTTP_COOKIE=lang=en; userName=guest; sessionId=" + sid,
                                        // The writer's idle limit stays well above the gaps.
                                        "QV_SIM_TIME_DIVISOR=20"};
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string probe = qv_bin_path("liveview_rss_probe");
        std::string prog = qv_bin_path("webcgi_sim");
        char *argv[] = {probe.data(), prog.data(), nullptr};
        std::string rss_file = root->dir + "/rss.txt";
        std::string in_file = root->dir + "/body.json";
        FILE *f = std::fopen(in_file.c_str(), "w");
        std::fputs(body.c_str(), f);
        std::fclose(f);
        std::string out_file = root->dir + "/out.avi";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, in_file.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, rss_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid;
        EXPECT_EQ(posix_spawn(&pid, probe.c_str(), &fa, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        struct stat st;
        EXPECT_EQ(::stat(out_file.c_str(), &st), 0);
        // The recording went through (a frame the full queue drops after its waits is lost by
        // design, so not every frame is required).
        EXPECT_GT(st.st_size, static_cast<off_t>(frames) * frame / 2);
        ::unlink(out_file.c_str());
        return std::atol(qv_slurp(rss_file).c_str());
    }
};

TEST_F(DownloadMemory, PeakMemoryDoesNotGrowWithTheRecording)
{
    long small = peak_kib(4);
    TearDown();
    SetUp();
    long big = peak_kib(256);
    RecordProperty("peak_kib_4mib", static_cast<int>(small));
    RecordProperty("peak_kib_256mib", static_cast<int>(big));
    std::printf("peak resident memory: 4 MiB download %ld KiB, 256 MiB download %ld KiB\n", small, big);
    EXPECT_LE(big, small + 16 * 1024);
}

} // namespace
