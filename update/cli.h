#pragma once
// Command line of update: options that change one boot-environment variable act while the
// line is read; image actions are only marked here and run by main in a fixed order.

#include <cstdint>

struct upfw_cmdline {
    int32_t do_update;   // -u
    int32_t do_analysis; // -a: extraction after the version check
    int32_t do_oem;      // -e: extraction without the version check
    int32_t do_list;     // -l
    char image_path[128];
};

void print_usage(void);

// Reads the options into *cl (after setting its defaults). Returns 0; ends the run itself
// for "help", "version", a failed setter, an unknown option and an unusable image path.
int parse_command_line(int argc, char **argv, upfw_cmdline *cl);

// The whole run: loads the environment, reads the options, runs the marked image actions
// and logs their outcome. Returns the exit code (not yet cut to its low 8 bits).
int update_main(int argc, char **argv);

// Text of an update result code, ending in a newline.
const char *update_result_text(int code);
