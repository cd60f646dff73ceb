#pragma once
// Video module: its frame (resources, answers, dispatcher) for webcgi/modules.cpp, and what
// other modules use: the batch operation-log record that the event pages send for changes
// applied to several channels at once.

#include <cstdint>

#include "webcgi/frontend/module.h"

CGI_MODULE_DECLARE(video, on_video_ipc_callback)

void send_batch_log_info(int main_type, int sub_type, int param_type, uint64_t mask);
