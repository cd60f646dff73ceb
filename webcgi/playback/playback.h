#pragma once
// The playback module: record search, playback sessions and their controls. Its answer
// dispatcher is named on_stream_callback; every handler of the module passes it with its
// core-service requests.

#include <cstdint>

#include "webcgi/frontend/module.h"

CGI_MODULE_DECLARE(playback, on_stream_callback)

// Results a decoder leaves for its handler, written before the decoder sets the callback
// flag (release) and read by the handler only after it saw the flag (acquire).
// The session whose stream information is asked for next.
extern int32_t g_playback_session;
// The real play time answered with that stream ("realPlayTime"), NUL-terminated.
extern char g_real_play_time[32];
// Seconds since the epoch from which the minutes of a day map count.
extern int64_t g_day_map_base;
