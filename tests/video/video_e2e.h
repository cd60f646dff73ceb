#pragma once
// The video module's end-to-end tests run on the shared fixture.

#include "tests/support/web_e2e.h"

class VideoE2E : public WebE2E {};
