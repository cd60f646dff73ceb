#pragma once
// The record settings module: record modes and advanced settings of each channel, the
// recorded stream and ANR of its camera, holidays and record schedules.

#include "webcgi/frontend/module.h"

CGI_MODULE_DECLARE(record, on_record_ipc_callback)
