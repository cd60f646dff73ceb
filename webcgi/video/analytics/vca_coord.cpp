// Conversions between the web frame and stream coordinates.

#include "webcgi/video/analytics/vca_coord.h"

#include <cstdint>

namespace {

// The values come from pages and cameras unchecked: the products are formed in 64 bits
// and the result held to the 32-bit range instead of overflowing.
int clamp32(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(v);
}

int scale(int64_t v, int64_t mul, int64_t add, int64_t div) { return clamp32((v * mul + add) / div); }

} // namespace

void vca_coord_to_web(int w, int h, int x, int y, int *out_x, int *out_y)
{
    if (!out_x || !out_y)
        return;
    *out_x = 0;
    *out_y = 0;
    if (w == 0 || h == 0)
        return;
    *out_x = scale(x, WEB_FRAME_WIDTH, w / 2, w);
    *out_y = scale(y, WEB_FRAME_HEIGHT, h / 2, h);
}

void vca_coord_from_web(int w, int h, int x, int y, int *out_x, int *out_y)
{
    if (!out_x || !out_y)
        return;
    *out_x = scale(x, w, WEB_FRAME_WIDTH / 2, WEB_FRAME_WIDTH);
    *out_y = scale(y, h, WEB_FRAME_HEIGHT / 2, WEB_FRAME_HEIGHT);
}
