#pragma once
// Core-service records of the playback pages: record search, playback sessions, their
// controls and the module's busy probe. Times inside records are 32-bit seconds since the
// epoch.

#include <cstdint>

#include "common/record.h"
#include "webcgi/frontend/fields.h"

// Request codes. Most answers come back under code + 5000; the mask start (3109) is
// answered under 8103.
#define REQ_PLAYBACK_FAST_FORWARD 1112
#define REQ_PLAYBACK_STEP_BATCH 1113
#define REQ_PLAYBACK_SLOW_FORWARD 1149
#define REQ_PLAYBACK_TIME_GET 1153
#define REQ_RECORD_SEARCH 1159
#define REQ_PLAYBACK_CLOSE 1160
#define REQ_RECORD_SEARCH_PAGE 1161
#define REQ_PLAYBACK_START 1162
#define REQ_PLAYBACK_STOP 1164
#define REQ_PLAYBACK_PAUSE 1165
#define REQ_PLAYBACK_RESUME 1166
#define REQ_PLAYBACK_SPEED_SET 1167
#define REQ_PLAYBACK_STEP_FORWARD 1170
#define REQ_PLAYBACK_JUMP 1171
#define REQ_PLAYBACK_TRANSCODING_SET 1176
#define REQ_PLAYBACK_TRANSCODING_GET 1177
#define REQ_PLAYBACK_STREAM_STOP 1903
#define REQ_PLAYBACK_MASK_START 3109
#define REQ_PLAYBACK_STREAM_INFO_GET 3502
#define REQ_BUSY_STATE_GET 4011

// The answer code of the mask start.
#define ANS_PLAYBACK_MASK_START 8103

// Operation-log values of a started playback.
#define OP_LOG_SUB_PLAYBACK 209
#define OP_LOG_PARAM_PLAYBACK 900

// Sessions, channels and speeds travel in arrays of this many entries.
#define PLAYBACK_MAX_SESSIONS 64

// Request 1159: a new search.
struct record_search_req {
    char chn[65];          // "1" at the searched channel, "0" below the camera count, NUL after
    uint8_t reserved0[3];
    int32_t one;           // always 1
    int32_t stream;        // 1: sub stream
    int32_t all_types;     // always -1
    int32_t all_locks;     // always -1
    char start[32];
    char end[32];
    uint8_t reserved1[68];
};
QV_RECORD(record_search_req, 216);
QV_OFFSET(record_search_req, reserved0, 65);
QV_OFFSET(record_search_req, one, 68);
QV_OFFSET(record_search_req, stream, 72);
QV_OFFSET(record_search_req, all_types, 76);
QV_OFFSET(record_search_req, all_locks, 80);
QV_OFFSET(record_search_req, start, 84);
QV_OFFSET(record_search_req, end, 116);
QV_OFFSET(record_search_req, reserved1, 148);

// Request 1161: a further page of a search session.
struct record_search_page_req {
    int32_t sid;
    int32_t page;
    uint8_t reserved[12];
};
QV_RECORD(record_search_page_req, 20);
QV_OFFSET(record_search_page_req, page, 4);
QV_OFFSET(record_search_page_req, reserved, 8);

// One record section of answers 6159 and 6161.
struct record_search_item {
    int32_t chn;
    int32_t sid;
    int32_t reserved0;
    int32_t lock;
    int32_t reserved1;
    int32_t type;
    char start[20];
    char end[36];
};
QV_RECORD(record_search_item, 80);
QV_OFFSET(record_search_item, sid, 4);
QV_OFFSET(record_search_item, reserved0, 8);
QV_OFFSET(record_search_item, lock, 12);
QV_OFFSET(record_search_item, reserved1, 16);
QV_OFFSET(record_search_item, type, 20);
QV_OFFSET(record_search_item, start, 24);
QV_OFFSET(record_search_item, end, 44);

#define DAY_MINUTES 1440

// The head of the records of answers 8101 (2888 bytes) and 8501 (1448 bytes): one record
// type per minute of a day, 0 for none.
struct record_day_map {
    int32_t chn;
    uint8_t minute_type[DAY_MINUTES];
};
QV_RECORD(record_day_map, 1444);
QV_OFFSET(record_day_map, minute_type, 4);

// Requests 1112, 1113, 1160, 1164, 1165 and 1170: sessions in request order.
struct playback_sid_list {
    int32_t sid[PLAYBACK_MAX_SESSIONS];
    int32_t reserved;                      // 0
    int32_t speed[PLAYBACK_MAX_SESSIONS];  // fast forward only
    int32_t spare[PLAYBACK_MAX_SESSIONS];  // 0
    int32_t count;
};
QV_RECORD(playback_sid_list, 776);
QV_OFFSET(playback_sid_list, reserved, 256);
QV_OFFSET(playback_sid_list, speed, 260);
QV_OFFSET(playback_sid_list, spare, 516);
QV_OFFSET(playback_sid_list, count, 772);

// Request 1162: playback of one channel in a session the browser names.
struct playback_start_req {
    int32_t chn;
    int32_t sid;
    uint8_t reserved[8];
    char start[32];
    char end[32];
    char play[32];
};
QV_RECORD(playback_start_req, 112);
QV_OFFSET(playback_start_req, sid, 4);
QV_OFFSET(playback_start_req, reserved, 8);
QV_OFFSET(playback_start_req, start, 16);
QV_OFFSET(playback_start_req, end, 48);
QV_OFFSET(playback_start_req, play, 80);

#define PLAYBACK_MASK_WORDS 8

// Request 3109: playback of the channels of eight masks from one moment.
struct playback_mask_start_req {
    int32_t play_time;   // the text read as local time
    char play[32];       // the text as given
    int32_t mask[PLAYBACK_MASK_WORDS];
};
QV_RECORD(playback_mask_start_req, 68);
QV_OFFSET(playback_mask_start_req, play, 4);
QV_OFFSET(playback_mask_start_req, mask, 36);

// Answer 8103.
struct playback_mask_start_result {
    int32_t sid;
    char real_play[32];
    int32_t result;      // non-zero: refused
};
QV_RECORD(playback_mask_start_result, 40);
QV_OFFSET(playback_mask_start_result, real_play, 4);
QV_OFFSET(playback_mask_start_result, result, 36);

// Answer 8502: where the browser's player finds the stream.
struct playback_stream_info {
    int32_t sid;
    int32_t port;
    int32_t external_port;
    int32_t external_http_port;
    int32_t ddns_port;
    int32_t ddns_http_port;
    char source[128];
};
QV_RECORD(playback_stream_info, 152);
QV_OFFSET(playback_stream_info, port, 4);
QV_OFFSET(playback_stream_info, external_port, 8);
QV_OFFSET(playback_stream_info, external_http_port, 12);
QV_OFFSET(playback_stream_info, ddns_port, 16);
QV_OFFSET(playback_stream_info, ddns_http_port, 20);
QV_OFFSET(playback_stream_info, source, 24);

// Request 1176.
struct playback_transcoding_req {
    int32_t ch;
    int32_t sid;
    int32_t mode;
    int32_t framesize;
    int32_t bitrate;
    int32_t framerate;
};
QV_RECORD(playback_transcoding_req, 24);
QV_OFFSET(playback_transcoding_req, mode, 8);
QV_OFFSET(playback_transcoding_req, framerate, 20);

// Request 1177.
struct playback_transcoding_query {
    int32_t ch;
    int32_t sid;
};
QV_RECORD(playback_transcoding_query, 8);
QV_OFFSET(playback_transcoding_query, sid, 4);

// Answers 6176 and 6177.
struct playback_transcoding_state {
    int32_t ch;
    int32_t sid;
    int32_t state;
};
QV_RECORD(playback_transcoding_state, 12);
QV_OFFSET(playback_transcoding_state, state, 8);

// Requests 1149 and 1167.
struct playback_speed_req {
    int32_t speed;
    int32_t flag;
    int32_t ids[PLAYBACK_MAX_SESSIONS];  // sessions or channels
    int32_t count;
};
QV_RECORD(playback_speed_req, 268);
QV_OFFSET(playback_speed_req, flag, 4);
QV_OFFSET(playback_speed_req, ids, 8);
QV_OFFSET(playback_speed_req, count, 264);

// Request 1171.
struct playback_jump_req {
    int32_t chn[PLAYBACK_MAX_SESSIONS];
    int32_t sid[PLAYBACK_MAX_SESSIONS];
    int32_t count;
    char jump[64];
};
QV_RECORD(playback_jump_req, 580);
QV_OFFSET(playback_jump_req, sid, 256);
QV_OFFSET(playback_jump_req, count, 512);
QV_OFFSET(playback_jump_req, jump, 516);

// Request 1166.
struct playback_resume_req {
    int32_t sid;
    int32_t direction;
};
QV_RECORD(playback_resume_req, 8);
QV_OFFSET(playback_resume_req, direction, 4);

// Items of answers 8115 and 8116.
struct playback_session_time {
    int32_t sid;
    int32_t time;
};
QV_RECORD(playback_session_time, 8);
QV_OFFSET(playback_session_time, time, 4);

// Field maps of the records that travel as JSON objects.
extern const cgi_field_map kPlaybackTranscodingFields;
extern const cgi_field_map kPlaybackTranscodingQueryFields;
extern const cgi_field_map kPlaybackTranscodingStateFields;
extern const cgi_field_map kPlaybackResumeFields;
