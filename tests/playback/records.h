/*
 * Builds the binary records and word payloads that playback tests register as answers, with fixed
 * port numbers that the expected JSON repeats.
 */
#pragma once
// Answer records the playback tests give the module.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "webcgi/playback/playback_records.h"

// Words as a payload.
inline std::string words(const std::vector<int32_t> &w)
{
    // The length is explicit because words contain zero bytes: words({0}) must give four bytes,
    // not an empty string.
    return std::string(reinterpret_cast<const char *>(w.data()), w.size() * sizeof(int32_t));
}

inline record_search_item search_item(int chn, int sid, int lock, int type, const char *start, const char *end)
{
    record_search_item r;
    // Zeroing first keeps stack garbage out of padding, unset fields and text tails, since the
    // whole struct is sent as bytes.
    std::memset(&r, 0, sizeof r);
    r.chn = chn;
    r.sid = sid;
    r.lock = lock;
    r.type = type;
    qv_copy_text(r.start, start);
    qv_copy_text(r.end, end);
    return r;
}

inline playback_stream_info stream_info(int32_t sid, const char *source)
{
    playback_stream_info s;
    std::memset(&s, 0, sizeof s);
    s.sid = sid;
    s.port = 554;
    s.external_port = 10554;
    s.external_http_port = 10080;
    s.ddns_port = 20554;
    s.ddns_http_port = 20080;
    qv_copy_text(s.source, source);
    return s;
}
