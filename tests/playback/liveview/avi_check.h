#pragma once
// Frames made by ffmpeg's test source and the ffprobe view of an AVI file, for the AVI
// writer's tests.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/avifile/avifile.h"

struct avi_probe {
    std::string codec;
    int width = 0;
    int height = 0;
    int packets = 0;
    std::vector<int> sizes;  // video packet sizes in order
};

// Frames of a 160x120 test picture: MJPEG (one JPEG per frame) or H.264 (one access unit
// per frame, a key frame every 4). Empty on failure.
std::vector<std::string> make_test_frames(qv_avi_codec codec, int count, const std::string &dir);
// The frame header the core service sends with a frame.
qv_avi_frame avi_frame_header(qv_avi_codec codec, const std::string &frame, int index);
// ffprobe's view of the first video stream of file; false when ffprobe fails.
bool probe_avi(const std::string &file, avi_probe *out);
