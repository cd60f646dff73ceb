// update: the firmware update tool. This entry point reads the image options; the
// environment setters and the update itself join it with the flash writers.
#include <cstdio>
#include <cstdlib>
#include <getopt.h>

#include "common/paths.h"
#include "common/text.h"
#include "update/fw_env.h"
#include "update/upfw.h"
#include "update/version_check.h"

int main(int argc, char **argv)
{
    env_init();
    bool analysis = false, oem = false, list = false;
    static const option kOptions[] = {
        {"analysis", no_argument, nullptr, 'a'},
        {"oem", no_argument, nullptr, 'e'},
        {"list", no_argument, nullptr, 'l'},
        {nullptr, 0, nullptr, 0},
    };
    int c;
    while ((c = getopt_long(argc, argv, "ael", kOptions, nullptr)) != -1) {
        switch (c) {
        case 'a': analysis = true; break;
        case 'e': oem = true; break;
        case 'l': list = true; break;
        default:
            std::fprintf(stderr, "Error: Unknow option\n");
            std::exit(-1);
        }
    }
    char path[128];
    qv_copy_text(path, optind == argc - 1 ? argv[optind] : qvpath::kFirmwareImage);

    if (analysis && !oem && UPFW_version_check(path) != 0) {
        std::fprintf(stderr, "firmware mismatch!\n");
        std::exit(-14);
    }
    if (list) {
        std::printf("List upfw %s infomation.\n", path);
        int rc = UPFW_list_intfo(path);
        if (rc != 0) {
            std::fprintf(stderr, "List upfw %s infomation failed!\n", path);
            std::exit(rc);
        }
    }
    if (oem || analysis) {
        std::printf("Analysis image %s \n", path);
        int rc = UPFW_analysis_img(path);
        if (rc != 0) {
            std::fprintf(stderr, "Analysis %s faild!\n", path);
            std::exit(rc);
        }
    }
    env_deinit();
    return 0;
}
