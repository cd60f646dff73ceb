#pragma once
// PTZ module: a source module of its own beside the camera module, with its own table of
// web resources and its own answer dispatcher.

#include "webcgi/frontend/module.h"

CGI_MODULE_DECLARE(ptz, on_ptz_ipc_callback)
