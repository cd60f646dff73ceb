#pragma once
// The system module: login and users, and (with later resources) the operation log,
// maintenance, general settings, language files, upgrades and the alarm audio files.

#include "webcgi/frontend/module.h"

CGI_MODULE_DECLARE(system, on_system_ipc_callback)
