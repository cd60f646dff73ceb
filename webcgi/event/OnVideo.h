#pragma once
// The video module: its web resources, its answer dispatcher, and the batch operation-log
// record that the event pages send for changes applied to several channels at once.

#include <cstdint>

#include "common/record.h"
#include "platform/qvsocket/qvsocket.h"
#include "common/op_log.h"
#include "webcgi/frontend/module.h"

CGI_MODULE_DECLARE(video, on_video_ipc_callback)

#define REQ_OP_LOG_BATCH_ADD 3509

// An operation-log record naming its channels by a mask; its channel field stays 0.
struct batch_log_info {
    op_log_info log;
    uint64_t chn_mask;
};
QV_RECORD(batch_log_info, 680);
QV_OFFSET(batch_log_info, chn_mask, 672);

void send_batch_log_info(int main_type, int sub_type, int param_type, uint64_t mask);
