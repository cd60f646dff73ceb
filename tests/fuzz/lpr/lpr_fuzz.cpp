// The plate pages' readers of outside input: the six plate answers through the video
// module's dispatcher (as awaited, written or captured), request JSON through the settings,
// filter and plate-list readers, and URL decoding of any bytes.
//
// Input: one selector byte, then the payload. Selector 0..11: answer code of row
// selector / 2, captured when odd; 12: URL decoding of the payload; otherwise the payload
// is request JSON.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/qvstd/qvstd_url.h"
#include "tests/support/fuzz_root.h"
#include "webcgi/video/video.h"
#include "webcgi/video/plates/lpr_call.h"
#include "webcgi/video/plates/lpr_handlers.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/frontend/json.h"

namespace {

const int32_t kCodes[] = {6207, 6208, 6215, 8289, 8290, 8293};
constexpr int kAnswerSelectors = 2 * static_cast<int>(sizeof kCodes / sizeof kCodes[0]);

void read_requests(const std::string &text)
{
    JsonPtr req(json_tokener_parse(text.c_str()));
    anpr_settings s;
    std::memset(&s, 0, sizeof s);
    if (anpr_settings_from_json(req.get(), &s) == 0) {
        JsonPtr back(anpr_settings_to_json(s));
    }
    anpr_wildcards w;
    std::memset(&w, 0, sizeof w);
    anpr_wildcards_from_json(req.get(), &w);
    lpr_channel(req.get(), "chnid");
    json_object *plates = nullptr;
    int n = anpr_plate_batch(req.get(), &plates);
    for (int i = 0; i < n && i < 64; i++)
        for (plate_form f : {plate_form::plate, plate_form::type_plate, plate_form::old_type_plate}) {
            anpr_list_item item;
            char old_plate[64];
            anpr_plate_from_json(qv_json_array_get(plates, static_cast<size_t>(i)), f, &item, old_plate);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_root();
    cgiOut = fuzz_null_out();
    if (size < 1)
        return 0;
    // The payload in a buffer of exactly its size, so that a sanitizer sees any over-read.
    std::vector<uint8_t> payload(data + 1, data + size);
    if (data[0] < kAnswerSelectors) {
        sock_msg_head head;
        std::memset(&head, 0, sizeof head);
        head.code = kCodes[data[0] / 2];
        head.len = static_cast<uint32_t>(payload.size());
        lpr_expect(head.code, data[0] % 2 ? lpr_answer_use::capture : lpr_answer_use::write);
        g_callback_done.store(0);
        on_video_ipc_callback(0, &head, payload.empty() ? data : payload.data());
        anpr_settings kept;
        lpr_captured_settings(&kept);
        lpr_expect(0, lpr_answer_use::write);
        return 0;
    }
    if (data[0] == kAnswerSelectors) {
        std::vector<char> text(payload.begin(), payload.end());
        text.push_back('\0');
        get_url_decode(text.data());
        return 0;
    }
    read_requests(std::string(payload.begin(), payload.end()));
    return 0;
}
