#pragma once
// The factory-shortcut module: five resources that each set one thing directly for
// factory and test set-ups. Every request it sends goes without waiting.

#include "webcgi/frontend/module.h"

CGI_MODULE_DECLARE(aging, on_aging_callback)
