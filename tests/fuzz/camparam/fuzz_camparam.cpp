// The camera-side settings' readers of outside input: their answers through the camera
// module's dispatcher and their request readers. Input: one selector byte, then the
// payload (selector < 16: answer of that code; otherwise a request reader chosen by the
// selector, the payload as JSON text).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fuzz_answer.h"
#include "tests/support/fuzz_root.h"
#include "webcgi/camera/params/cam_param_handlers.h"
#include "webcgi/frontend/cgi_env.h"

namespace {

const int32_t kAnswers[] = {8225, 8226, 7503, 8221, 8222, 8223, 8224, 8278,
                            8271, 8273, 8275, 8277, 9002, 9003, 9004, 8307};

int pick(json_object *req, void *payload)
{
    int32_t *list = static_cast<int32_t *>(payload);
    return cam_pick_channels(req, list);
}

cgi_relay_builder const kBuilders[] = {cam_build_enhancement_set, cam_build_display_set, cam_build_day_night_template,
                                 cam_build_day_night,       cam_build_area_set,    cam_build_schedule_set,
                                 cam_build_exposure_schedule_set, pick};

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
    static std::vector<unsigned char> buf(sizeof(ipc_exposure_schedule_set));
    std::memset(buf.data(), 0, buf.size());
    kBuilders[(data[0] - na) % (sizeof kBuilders / sizeof kBuilders[0])](req.get(), buf.data());
    return 0;
}
