#pragma once
// Camera module: its frame (resources, answers, dispatcher), for webcgi/modules.cpp and the
// modules that send requests through it.

#include "webcgi/frontend/module.h"

CGI_MODULE_DECLARE(camera, on_camera_ipc_callback)
