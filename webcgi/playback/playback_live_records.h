#pragma once
// Core-service records of live view, image parameters, stream addresses and the recording
// download.

#include <cstdint>

#include "common/record.h"

#define REQ_IMAGE_PARAM_GET 3002
#define REQ_IMAGE_PARAM_SET 1205
#define REQ_LIVE_START 3500
#define REQ_LIVE_STOP 1901
#define REQ_LIVE_STOP_ALL 1902
#define REQ_RTSP_ADDR_GET 3503
#define REQ_EXTERN_PORT_GET 3506
#define REQ_RECORD_DOWNLOAD 1173
#define REQ_RECORD_DOWNLOAD_STOP 1178

#define ANS_IMAGE_PARAM 8002
#define ANS_LIVE_START 8500
#define ANS_RTSP_ADDR 8503
#define ANS_EXTERN_PORT 8506
#define ANS_RECORD_DOWNLOAD 6173

// Operation-log sub types of these pages (main type 4, parameter type 900).
#define OP_LOG_SUB_CHANNEL_OPERATION 205
#define OP_LOG_SUB_LIVE_VIEW 208
#define OP_LOG_SUB_IMAGE 217
#define OP_LOG_SUB_USER_CHANNEL_OPERATION 227
#define OP_LOG_DETAIL_IMAGE 107

// Image values run 0..255; the reset value is the middle.
#define IMAGE_VALUE_MID 128

// Request 1205.
struct image_param {
    int32_t chn;
    int32_t brightness;
    int32_t contrast;
    int32_t saturation;
    int32_t sharpness;
    int32_t noise_reduction;
    int32_t i2ddnr;
};
QV_RECORD(image_param, 28);
QV_OFFSET(image_param, i2ddnr, 24);

// Answer 8002: the values as request 1205 carries them, then the outcome.
struct image_param_info {
    image_param param;
    int32_t result;         // below 0: failed
    int32_t support_lpr;
    int32_t is_nt_platform;
    int32_t is_panorama_stitch;
};
QV_RECORD(image_param_info, 44);
QV_OFFSET(image_param_info, result, 28);
QV_OFFSET(image_param_info, is_panorama_stitch, 40);

// The detail of an image-parameter log record: percents.
struct image_log_detail {
    int32_t brightness;
    int32_t contrast;
    int32_t saturation;
    int32_t sharpness;
    int32_t noise_reduction;
};
QV_RECORD(image_log_detail, 20);

// Requests 3500 and 1901.
struct live_stream_req {
    int32_t chn;
    int32_t stream_type;
    int32_t stream_from;
};
QV_RECORD(live_stream_req, 12);

// Answer 8500.
struct live_stream_info {
    int32_t chn;
    int32_t port;
    uint8_t reserved0[16];
    int32_t direct;
    int32_t result;         // below 0: failed
    uint8_t reserved1[64];
    char rtsp_addr[256];
    char res_path[688];
};
QV_RECORD(live_stream_info, 1040);
QV_OFFSET(live_stream_info, direct, 24);
QV_OFFSET(live_stream_info, result, 28);
QV_OFFSET(live_stream_info, rtsp_addr, 96);
QV_OFFSET(live_stream_info, res_path, 352);

struct rtsp_stream_block {
    uint8_t reserved0[4];
    int32_t port;
    int32_t external_port;
    int32_t ddns_port;
    int32_t external_http_port;
    int32_t ddns_http_port;
    uint8_t reserved1[8];
    char user[32];
    char password[288];
    char res_path[128];
};
QV_RECORD(rtsp_stream_block, 480);
QV_OFFSET(rtsp_stream_block, ddns_http_port, 20);
QV_OFFSET(rtsp_stream_block, user, 32);
QV_OFFSET(rtsp_stream_block, password, 64);
QV_OFFSET(rtsp_stream_block, res_path, 352);

// Answer 8503, one per channel.
struct rtsp_addr_info {
    uint8_t reserved0[4];
    char ipc_main[256];
    char ipc_sub[256];
    rtsp_stream_block nvr_main;
    rtsp_stream_block nvr_sub;
};
QV_RECORD(rtsp_addr_info, 1476);
QV_OFFSET(rtsp_addr_info, ipc_sub, 260);
QV_OFFSET(rtsp_addr_info, nvr_main, 516);
QV_OFFSET(rtsp_addr_info, nvr_sub, 996);

// Answer 8506.
struct extern_port_info {
    int32_t upnp_port;
    int32_t ddns_port;
};
QV_RECORD(extern_port_info, 8);

// Request 1173.
struct record_download_req {
    int32_t chn;
    int32_t stream_type;
    char start[32];         // "%d-%d-%d %d:%d:%d"
    char end[32];
};
QV_RECORD(record_download_req, 72);
QV_OFFSET(record_download_req, start, 8);
QV_OFFSET(record_download_req, end, 40);

// Answer 6173: this head, then the piece data.
#define DOWNLOAD_PIECE_MAX 614400
#define DOWNLOAD_PIECE_END (-1)
#define DOWNLOAD_PIECE_INTERRUPTED (-2)
struct download_chunk_head {
    uint8_t frame[88];      // the frame header; its int at byte 40 is the frame's data size
    int32_t index;          // 0 starts a frame
    int32_t len;            // piece bytes, or -1 end, -2 interrupted
};
QV_RECORD(download_chunk_head, 96);
QV_OFFSET(download_chunk_head, index, 88);
QV_OFFSET(download_chunk_head, len, 92);
#define DOWNLOAD_CHUNK_SIZE (96 + DOWNLOAD_PIECE_MAX)
