#pragma once
// The update procedure: writes an upgrade image into the copies that are not running and
// then points the boot environment at them; and the result file of the tool's image actions.

// Returns 0, or -1, -2, -4, -5, -8, -9 (see the result texts of the command line).
int UPFW_run_update(const char *image_path);

// Writes "code\ntext" to the result file (text cut to 255 bytes, also sent to standard
// error). Returns the number of text bytes written, or -1.
int UPFW_log(int code, const char *text);
