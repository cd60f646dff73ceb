/*
 * Defines the request numbers and the exact byte layouts exchanged with the core service. The
 * build functions fill the request records, and the answer decoders copy a payload into the
 * matching answer record. Both ends must agree on each byte, so sizes and key offsets are stated
 * next to the structs, and reserved fields hold places that must not be closed up.
 */
#pragma once
// Records of a camera's stream settings, the recording calendar and camera readdressing,
// relayed through the core service. Little-endian, 32-bit ints, texts NUL-terminated.

#include <cstdint>

#include "common/record.h"

// Most answers carry the request number plus 5000, as 3204 is answered by 8204; the calendar mask,
// 8100, does not follow this.
#define REQ_CAMERA_STREAM_SET 3203
#define REQ_CAMERA_STREAM_GET 3204
#define REQ_CAMERA_NETWORK_SET 3205
#define REQ_CAMERA_NETWORK_BATCH_SET 3229
#define REQ_CAMERA_NETWORK_BATCH_RESULT_GET 3230
#define REQ_RECORD_CALENDAR_GET 3493

// 24 pairs of 8 bytes put framerateMax at offset 192; another count would move everything after
// it.
#define CAM_STREAM_RES_COUNT 24
#define CAM_BATCH_RESULTS 64
#define CAM_CALENDAR_DAYS 31

struct ipc_resolution {
    int32_t width;
    int32_t height;
};
QV_RECORD(ipc_resolution, 8);

// 192 bytes of resolutions and 13 integers of 4 bytes make 244. Unused resolution entries are
// zero, which ends the list for stream_block.
struct ipc_stream_block {
    ipc_resolution res[CAM_STREAM_RES_COUNT];
    int32_t framerateMax;
    int32_t framerateMin;
    int32_t bitrateMax;
    int32_t bitrateMin;
    int32_t videoType;
    // Compared with the entries of res to find the index sent as curRes.
    int32_t curWidth;
    int32_t curHeight;
    int32_t framerate;
    int32_t bitrate;
    int32_t iframeinterval;
    int32_t bitrateCtrl;
    int32_t iframeIntervalMin;
    int32_t iframeIntervalMax;
};
QV_RECORD(ipc_stream_block, 244);
QV_OFFSET(ipc_stream_block, framerateMax, 192);
QV_OFFSET(ipc_stream_block, videoType, 208);
QV_OFFSET(ipc_stream_block, curWidth, 212);
QV_OFFSET(ipc_stream_block, framerate, 220);
QV_OFFSET(ipc_stream_block, iframeIntervalMax, 240);

// Answer 8204.
struct ipc_stream_info {
    int32_t stateCode; // 0: the settings were read
    int32_t chn;
    // The two blocks follow each other: 8 + 244 = 252 for sub, and 252 + 244 = 496 for subEnable.
    ipc_stream_block main;
    ipc_stream_block sub;
    int32_t subEnable;
    int32_t audioEnable;
    int32_t videoTypeEnable;
    int32_t ipc_type;
    int32_t mainStream;
    int32_t subStream;
    int32_t SupportVexflow;
    int32_t Vexflow;
    int32_t VexflowLevel;
    int32_t SubSupportVexflow;
    int32_t SubVexflow;
    int32_t SubVexflowLevel;
    int32_t mainGop;
    int32_t subGop;
    int32_t thirdGop;
    // Pads the record from 556 to its full 624 bytes; a new field has to be taken out of this
    // space.
    uint8_t reserved[68];
};
QV_RECORD(ipc_stream_info, 624);
QV_OFFSET(ipc_stream_info, main, 8);
QV_OFFSET(ipc_stream_info, sub, 252);
QV_OFFSET(ipc_stream_info, subEnable, 496);
QV_OFFSET(ipc_stream_info, ipc_type, 508);
QV_OFFSET(ipc_stream_info, SupportVexflow, 520);
QV_OFFSET(ipc_stream_info, SubVexflowLevel, 540);
QV_OFFSET(ipc_stream_info, mainGop, 544);
QV_OFFSET(ipc_stream_info, thirdGop, 552);
QV_OFFSET(ipc_stream_info, reserved, 556);

// Payload of request 3203; a word of -1 leaves that setting unchanged.
struct ipc_stream_change {
    // 64 flags and a terminator, then 3 reserved bytes so that the words start at 68.
    char chn_text[65];
    uint8_t reserved[3];
    int32_t words[34]; // bytes 68..203, by the tables of the two set handlers
};
QV_RECORD(ipc_stream_change, 204);
QV_OFFSET(ipc_stream_change, words, 68);

// Payload of request 3493.
struct record_calendar_req {
    // 0 or 1, as cam_build_calendar reduces it.
    int32_t stream;
    int32_t year;
    int32_t month; // 1..12
    char chn_text[65];
    uint8_t reserved[3];
};
QV_RECORD(record_calendar_req, 80);
QV_OFFSET(record_calendar_req, chn_text, 12);

// Answer 8493.
struct record_calendar_days {
    int32_t reserved0;
    // Index 0 is the first of the 31 flags, and any nonzero value counts as set.
    int32_t day[CAM_CALENDAR_DAYS];
    int32_t reserved1;
};
QV_RECORD(record_calendar_days, 132);

// Answer 8100.
struct record_calendar_mask {
    int32_t reserved0;
    // One character per day with no terminator, so it must not be handled as a C string. 4 + 31 +
    // 1 gives 36 bytes.
    char day[CAM_CALENDAR_DAYS];
    uint8_t reserved1;
};
QV_RECORD(record_calendar_mask, 36);

// Payload of requests 3205 (388 bytes) and 3229 (all 396).
struct ipc_network_change {
    char macAddr[48];
    char oldIpcAddr[32];
    char newIpcAddr[32];
    char netmask[32];
    char gateway[32];
    char primaryDNS[32];
    int32_t port;
    char username[64];
    // Ends at 309; the 3 reserved bytes bring protocol to 312.
    char password[33];
    uint8_t reserved0[3];
    int32_t protocol;
    uint8_t reserved1[64];
    char netif[6];
    uint8_t reserved2[2];
    // This field and modifynum lie beyond the first 388 bytes, so only request 3229 carries them.
    int32_t channelId;
    int32_t modifynum;
};
QV_RECORD(ipc_network_change, 396);
QV_OFFSET(ipc_network_change, oldIpcAddr, 48);
QV_OFFSET(ipc_network_change, newIpcAddr, 80);
QV_OFFSET(ipc_network_change, netmask, 112);
QV_OFFSET(ipc_network_change, gateway, 144);
QV_OFFSET(ipc_network_change, primaryDNS, 176);
QV_OFFSET(ipc_network_change, port, 208);
QV_OFFSET(ipc_network_change, username, 212);
QV_OFFSET(ipc_network_change, password, 276);
QV_OFFSET(ipc_network_change, protocol, 312);
QV_OFFSET(ipc_network_change, reserved1, 316);
QV_OFFSET(ipc_network_change, netif, 380);
QV_OFFSET(ipc_network_change, channelId, 388);
QV_OFFSET(ipc_network_change, modifynum, 392);
// Equals the offset of channelId; the two must move together.
#define IPC_NETWORK_CHANGE_SINGLE 388

struct ipc_network_result {
    char mac[48];
    int32_t result;
};
QV_RECORD(ipc_network_result, 52);

// Answer 8230.
struct ipc_network_batch_result {
    int32_t reserved0;
    int32_t count;
    uint8_t reserved1[8];
    // 64 entries of 52 bytes after the 16-byte head make 3344.
    ipc_network_result entry[CAM_BATCH_RESULTS];
};
QV_RECORD(ipc_network_batch_result, 3344);
QV_OFFSET(ipc_network_batch_result, count, 4);
QV_OFFSET(ipc_network_batch_result, entry, 16);

#define REQ_CAMERA_ONLINE_UPGRADE_START 3379
#define REQ_CAMERA_UPGRADE_START 3385
#define REQ_CAMERA_UPGRADE_STATUS_GET 3386
#define REQ_CAMERA_UPGRADE_STOP 3390

// Where the core service keeps an image it downloads for the cameras.
#define CAM_UPGRADE_IMAGE_PATH "/dev/shm/updateIPCFM.bin"

// Payload of requests 3385 and 3379.
struct camera_batch_upgrade_req {
    // Bit n stands for channel n.
    uint64_t chn_mask;
    // Filled differently by the two requests: as an inverted channel mask for an uploaded image,
    // and as a sign-extended integer for an online one.
    uint64_t reset;
    // Set for an uploaded image only; url and path are set for an online one only.
    int32_t file_size;
    char url[128];
    // 132 bytes bring the size to 280, a multiple of 8, so the 64-bit members cause no padding at
    // the end.
    char path[132];
};
QV_RECORD(camera_batch_upgrade_req, 280);
QV_OFFSET(camera_batch_upgrade_req, reset, 8);
QV_OFFSET(camera_batch_upgrade_req, file_size, 16);
QV_OFFSET(camera_batch_upgrade_req, url, 20);
QV_OFFSET(camera_batch_upgrade_req, path, 148);

// Answers 8386 and 8379.
struct camera_batch_upgrade_status {
    uint64_t chn_mask;
    // Indexed by channel; the decoders read only entries whose bit is set in chn_mask.
    int32_t status[64];
};
QV_RECORD(camera_batch_upgrade_status, 264);
QV_OFFSET(camera_batch_upgrade_status, status, 8);
