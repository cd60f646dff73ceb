#pragma once
// Records the analytics tests start from.

#include <cstring>
#include <memory>

#include "webcgi/video/analytics/vca_records.h"

// A cleared record on the heap (the people-counting record is 28 KB).
template <class T>
std::unique_ptr<T> vca_cleared()
{
    auto r = std::make_unique<T>();
    std::memset(r.get(), 0, sizeof *r);
    return r;
}

// A region record whose every answered field holds a value of its own, and a per-region
// part that no answer may show.
inline std::unique_ptr<vca_event_info> vca_sample_event()
{
    auto r = vca_cleared<vca_event_info>();
    r->channel = 3;
    r->enable = 1;
    r->sensitivity = 2;
    r->ignore_time = 4;
    r->objtype = 5;
    r->time = 6;
    r->size = 7;
    r->tracks = 8;
    std::memcpy(r->region, "1,2;3,4", 8);
    std::memcpy(r->polygonX, "px", 3);
    std::memcpy(r->polygonY, "py", 3);
    r->regionType = 2;
    r->regionInfo[0].enable = 1;
    std::memcpy(r->regionInfo[0].polygon[0].polygonX, "hidden", 7);
    return r;
}
