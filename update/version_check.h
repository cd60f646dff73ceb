#pragma once
// Which images may be installed on this recorder.

// 0 when the image may be installed; -1 when a rule refuses it or its header cannot be read.
int UPFW_version_check(const char *image_path);
