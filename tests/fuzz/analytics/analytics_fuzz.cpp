// Any request text through the analytics record builders, and each record they build back
// through its answer builder. Input: one selector byte, then the text.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "webcgi/video/analytics/vca_build.h"
#include "webcgi/video/analytics/vca2.h"
#include "webcgi/frontend/json.h"

namespace {

// A broken property aborts, which the fuzzer reports as a crash with its input; unlike assert,
// this also holds under NDEBUG.
void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Releases the reference to an answer tree, so that repeated runs in one process do not pile up
// memory.
void drop(json_object *obj) { json_object_put(obj); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The copy adds the terminating NUL that the input lacks; readers given c_str() stop at the
    // first NUL inside it.
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    int32_t pos[4];
    vca_line_position(text.c_str(), pos);
    vca_people_position(text.c_str(), pos);
    get_line_position_by_string(1920, 1080, text.c_str(), pos);
    get_line_position_by_string(-7, INT32_MAX, text.c_str(), pos);
    // Text that does not parse leaves req null, and the builders below still run with it.
    JsonPtr req(json_tokener_parse(text.c_str()));
    switch (data[0] % 9) {
    case 0: case 1: case 2: case 3: case 4: {
        // The page comes from the byte modulo 5, not from the case label: byte 9 lands in case 0
        // but picks page 4.
        auto page = static_cast<vca_event_page>(data[0] % 5);
        auto rec = std::make_unique<vca_event_info>();
        int32_t kind = -1, code = 0;
        if (vca_event_from_json(page, req.get(), rec.get(), &kind, &code) == 0) {
            // Checked only for accepted requests; the answer builder below runs after a refusal
            // too.
            check(kind >= 0 && kind <= VCA_KIND_MAX && kind != VCA_LINE_CROSSING && kind != VCA_PEOPLE_COUNT);
            check(rec->copyChn[sizeof rec->copyChn - 1] == '\0' && rec->reserved1[0] == 0);
        }
        drop(vca_event_answer(page, *rec));
        break;
    }
    case 5: {
        vca_line_info rec;
        // An accepted record has every coordinate at 1 or more, so a 0 aborts.
        if (vca_line_from_json(req.get(), &rec) == 0)
            for (const vca_line_item &l : rec.line)
                check(l.x1 >= 1 && l.y1 >= 1 && l.x2 >= 1 && l.y2 >= 1);
        drop(vca_line_answer(rec));
        break;
    }
    case 6: {
        auto rec = std::make_unique<vca_people_info>();
        bool enabled = false;
        vca_people_from_json(req.get(), rec.get(), &enabled);
        drop(vca_people_answer(*rec));
        break;
    }
    case 7: {
        auto rec = std::make_unique<vca_left_remove_info>();
        vca_left_remove_from_json(req.get(), rec.get());
        drop(vca_left_remove_answer(*rec));
        break;
    }
    default: {
        vca_settings_info rec;
        if (vca_settings_from_json(req.get(), &rec) == 0)
            check(rec.minStartX >= 1 && rec.maxHeight >= 1);
        drop(vca_settings_answer(rec));
        people_count_reset reset;
        vca_people_reset_from_json(req.get(), &reset);
        break;
    }
    }
    return 0;
}
