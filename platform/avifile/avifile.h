#pragma once
// A small AVI writer for streams: RIFF AVI written in one pass to a stream that may be a
// pipe. Sizes that would need a seek are left 0 (unknown), which readers take as "up to the
// end of the file", so a recording of any length stays readable. No index is written and
// nothing per frame is kept in memory. The stream headers are written at the first frame
// (or at close for an empty file).
//
// Each frame is written with two calls: its 88-byte header, then its data.

#include <cstdint>
#include <cstdio>

#include "common/record.h"

enum qv_avi_kind : int32_t { QV_AVI_KEY = 0, QV_AVI_VIDEO = 1, QV_AVI_AUDIO = 2 };
enum qv_avi_codec : int32_t { QV_AVI_H264 = 1, QV_AVI_H265 = 2, QV_AVI_MJPEG = 3, QV_AVI_G711A = 4 };

// The frame header as the core service sends it with each downloaded frame.
struct qv_avi_frame {
    int32_t kind;        // qv_avi_kind
    int32_t codec;       // qv_avi_codec
    int32_t width;
    int32_t height;
    int32_t frame_rate;  // frames per second, video
    int32_t reserved0;
    int64_t timestamp;   // microseconds
    uint8_t reserved1[8];
    int32_t data_size;   // bytes of frame data that follow
    uint8_t reserved2[28];
    uint32_t data_ptr;   // the sender's address of the data; never read here
    uint8_t reserved3[12];
};
QV_RECORD(qv_avi_frame, 88);
QV_OFFSET(qv_avi_frame, timestamp, 24);
QV_OFFSET(qv_avi_frame, data_size, 40);
QV_OFFSET(qv_avi_frame, data_ptr, 72);

#define QV_AVI_FRAME_HEADER 88

struct qv_avi;

// A writer on fp (not closed by the writer); null when fp is null or memory is short.
qv_avi *qv_avi_open_fp(FILE *fp);
// A frame header (len 88) or the data of the frame whose header came last. 0, or -1 for a
// call out of order, a size that does not match, or a failed write.
int qv_avi_write_fp_ex(qv_avi *avi, const void *buf, int len);
// Writes the headers if no frame came, flushes and frees the writer. 0, or -1 on a failed
// write.
int qv_avi_close_fp(qv_avi *avi);
