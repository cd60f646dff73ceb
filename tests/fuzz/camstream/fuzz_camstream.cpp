// Readers of outside input of the camera streams, calendar, readdressing, batch upgrade
// and feature relays: their answers through the camera module's dispatcher and their
// request readers. Input: one selector byte, then the payload (selector < 22: answer of
// that code; otherwise a request reader chosen by the selector, the payload as JSON text).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fuzz_answer.h"
#include "tests/support/fuzz_root.h"
#include "webcgi/camera/features/feature_handlers.h"
#include "webcgi/camera/params/cam_param_handlers.h"
#include "webcgi/camera/streams/stream_handlers.h"
#include "webcgi/frontend/cgi_env.h"

namespace {

const int32_t kAnswers[] = {8204, 8203, 8493, 8100, 8205, 8230, 8385, 8386, 8379, 8294, 8375,
                            6262, 7507, 6213, 6216, 6217, 6218, 6219, 8371, 8372, 8376, 8377};

union request_buf {
    ipc_stream_change stream;
    record_calendar_req calendar;
    ipc_network_change network;
    camera_batch_upgrade_req upgrade;
    ipc_auto_tracking_set tracking;
    ipc_watermark_set watermark;
    ipc_audio_set audio;
};

void read_request(int which, json_object *req, request_buf *b)
{
    switch (which) {
    case 0:
        if (check_ipc_stream_info(req) == 0)
            cam_build_stream_change(req, stream_set::one, &b->stream);
        break;
    case 1:
        cam_build_stream_change(req, stream_set::batch, &b->stream);
        break;
    case 2:
        if (check_record_calendar_info(req) == 0)
            cam_build_calendar(req, &b->calendar);
        break;
    case 3:
        check_ipc_network_info(req);
        cam_build_network_change(req, &b->network);
        break;
    case 4:
        cam_build_upgrade(req, &b->upgrade);
        break;
    case 5:
        cam_build_online_upgrade(req, &b->upgrade);
        break;
    case 6:
        cam_build_auto_tracking(req, &b->tracking);
        break;
    case 7:
        cam_build_watermark(req, &b->watermark);
        break;
    default:
        cam_build_audio_set(req, &b->audio);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_root();
    cgiOut = fuzz_null_out();
    if (size < 1)
        return 0;
    size_t na = sizeof kAnswers / sizeof kAnswers[0];
    if (data[0] < na) {
        fuzz_answer(on_camera_ipc_callback, kAnswers[data[0]], data + 1, size - 1);
        return 0;
    }
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    JsonPtr req(json_tokener_parse(text.c_str()));
    if (!req)
        return 0;
    static auto buf = std::make_unique<request_buf>();
    std::memset(buf.get(), 0, sizeof *buf);
    read_request(static_cast<int>((data[0] - na) % 9), req.get(), buf.get());
    return 0;
}
