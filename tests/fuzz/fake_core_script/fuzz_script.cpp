// The fake core's rule script reader over arbitrary bytes: it must refuse, never abort.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fake_core/fake_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<fc_rule> rules;
    std::string err;
    // No folder: reply files are refused, so no input makes the reader open a file.
    fake_core_parse_script(reinterpret_cast<const char *>(data), size, nullptr, &rules, &err);
    return 0;
}
