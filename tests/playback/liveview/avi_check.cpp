/*
 * Encodes a synthetic test picture with ffmpeg and reads finished AVI files back with ffprobe, so
 * that tests can compare the frames that went in with the packets that came out. Both tools are
 * started through one helper, which waits for the exit code and can capture standard output.
 * Frames and their headers are made separately and must agree: the picture size, the rate of 10
 * and the key frame distance of 4 appear both in the encoder arguments and in the header code.
 */
#include "tests/playback/liveview/avi_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_root.h"

extern char **environ;

namespace {

// The tools run directly: the programs the recorder runs are stubbed under a test root.
int run_tool(const char *const argv[], std::string *out = nullptr)
{
    int fds[2];
    if (out && pipe(fds) != 0)
        return -1;
    // With out set, the child's standard output becomes the write end of the pipe. Without it, the
    // list of actions stays empty and the child inherits the test's own output.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (out) {
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
    }
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent's copy of the write end has to go before reading, since read reports the end only
    // when no writer is left. Reading also comes before waitpid: a tool that fills the pipe would
    // otherwise block while the parent waits for it.
    if (out) {
        ::close(fds[1]);
        out->clear();
        char buf[65536];
        ssize_t n;
        while (rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0)
            out->append(buf, static_cast<size_t>(n));
        ::close(fds[0]);
    }
    // After a failed spawn there is no child and pid is unset, so waitpid must not be reached.
    if (rc != 0)
        return -1;
    int status = 0;
    // A tool killed by a signal has no exit code and counts as -1, like a failed start.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

std::vector<std::string> make_test_frames(qv_avi_codec codec, int count, const std::string &dir)
{
    std::vector<std::string> frames;
    std::string n = std::to_string(count);
    if (codec == QV_AVI_MJPEG) {
        std::string pattern = dir + "/f%03d.jpg";
        const char *argv[] = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                              "-frames:v", n.c_str(), "-c:v", "mjpeg", "-f", "image2", pattern.c_str(), nullptr};
        if (run_tool(argv) != 0)
            return {};
        // The image2 muxer numbers its files from 1, so frame 0 of the result is f001.jpg.
        for (int i = 1; i <= count; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "/f%03d.jpg", i);
            frames.push_back(qv_slurp(dir + name));
        }
        return frames;
    }
    std::string file = dir + "/v.h264";
    const char *argv[] = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                          "-frames:v", n.c_str(), "-c:v", "libx264", "-g", "4", "-bf", "0", "-f", "h264",
                          file.c_str(), nullptr};
    if (run_tool(argv) != 0)
        return {};
    std::string data = qv_slurp(file);
    const char *probe[] = {"ffprobe", "-v", "error", "-show_entries", "packet=pos,size", "-of", "csv=p=0",
                           file.c_str(), nullptr};
    std::string out;
    if (run_tool(probe, &out) != 0)
        return {};
    // ffprobe prints the fields in its own order, size before pos, whatever order was asked for. A
    // line "812,40" is thus the 812 bytes from offset 40. A line without both numbers, or reaching
    // past the file, is skipped, which callers notice as a short count.
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        long size = 0, pos = 0;
        if (std::sscanf(line.c_str(), "%ld,%ld", &size, &pos) == 2 && pos >= 0 &&
            static_cast<size_t>(pos + size) <= data.size())
            frames.push_back(data.substr(static_cast<size_t>(pos), static_cast<size_t>(size)));
    }
    return frames;
}

qv_avi_frame avi_frame_header(qv_avi_codec codec, const std::string &frame, int index)
{
    qv_avi_frame h;
    // The header is later handed over as raw bytes, so fields not set here have to be zero.
    std::memset(&h, 0, sizeof h);
    // With "-g 4" H.264 frames 0, 4, 8 are key frames and the others are not; each MJPEG frame
    // stands alone and is a key frame.
    h.kind = codec == QV_AVI_H264 && index % 4 != 0 ? QV_AVI_VIDEO : QV_AVI_KEY;
    h.codec = codec;
    h.width = 160;
    h.height = 120;
    h.frame_rate = 10;
    // One step is a tenth of a second in microseconds, matching the rate of 10: frame 3 gets
    // 300000.
    h.timestamp = static_cast<int64_t>(index) * 100000;
    h.data_size = static_cast<int32_t>(frame.size());
    return h;
}

bool probe_avi(const std::string &file, avi_probe *out)
{
    // nb_read_packets is filled in only with -count_packets, which makes ffprobe read the whole
    // stream. The nw=1 option drops the section lines and leaves plain key=value lines.
    const char *argv[] = {"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                          "stream=codec_name,width,height,nb_read_packets", "-of", "default=nw=1", file.c_str(),
                          nullptr};
    std::string text;
    if (run_tool(argv, &text) != 0)
        return false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        if (k == "codec_name")
            out->codec = v;
        else if (k == "width")
            out->width = std::atoi(v.c_str());
        else if (k == "height")
            out->height = std::atoi(v.c_str());
        else if (k == "nb_read_packets")
            out->packets = std::atoi(v.c_str());
    }
    const char *pk[] = {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size", "-of",
                        "csv=p=0", file.c_str(), nullptr};
    if (run_tool(pk, &text) != 0)
        return false;
    // Sizes are appended, not replaced, so the caller passes a fresh avi_probe for each file.
    std::istringstream sizes(text);
    while (std::getline(sizes, line))
        if (!line.empty())
            out->sizes.push_back(std::atoi(line.c_str()));
    return true;
}
