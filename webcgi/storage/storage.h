#pragma once
// The storage module: disks, RAID, network disks, quotas, storage groups and eSATA backup.

#include <atomic>

#include "webcgi/frontend/module.h"

CGI_MODULE_DECLARE(storage, on_storage_ipc_callback)

// The format decoder's outcome for the format resource: cleared before the request, set
// to 1 by the decoder (before the callback flag) when the core formatted the port; read
// only after the client was stopped.
extern std::atomic<int> g_disk_format_ok;
