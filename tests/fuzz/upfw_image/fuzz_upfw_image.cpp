// Upgrade images from outside: header read, listing, verification, extraction and the
// version rules must cope with any bytes.
#include <cstddef>
#include <cstdint>

#include "common/fileio.h"
#include "tests/update/fuzz_tree.h"
#include "update/upfw.h"
#include "update/version_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &root = fuzz_sim_root();
    const char *image = "/dev/shm/updateFM.bin";
    if (qv_write_file((root + image).c_str(), data, size) != 0)
        return 0;
    quiet_stdout quiet;
    upfw_header h;
    image_get_header_info(image, &h);
    UPFW_list_intfo(image);
    UPFW_verify(image);
    UPFW_analysis_img(image);
    UPFW_version_check(image);
    return 0;
}
