// The multipart reader over arbitrary bodies. Input: the boundary, a newline, the body.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/fuzz_root.h"
#include "webcgi/frontend/multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_root();
    const char *text = reinterpret_cast<const char *>(data);
    const char *nl = static_cast<const char *>(std::memchr(text, '\n', size));
    size_t blen = nl ? static_cast<size_t>(nl - text) : 0;
    // With no newline the boundary is empty and the whole input becomes the body.
    std::string boundary(text, blen < 1000 ? blen : 1000);
    boundary = boundary.c_str();  // the environment cannot carry a NUL
    // For "ab\nxyz", blen is 2 and size 6, so the body is the last 3 bytes.
    std::string body(nl ? nl + 1 : text, nl ? size - blen - 1 : size);

    // The stream reads body's own storage, so body must outlive it.
    FILE *in = body.empty() ? nullptr : fmemopen(body.data(), body.size(), "rb");
    cgiParseMultipartBody(in, static_cast<long>(body.size()), boundary.c_str());

    char name[128];
    cgiFormFileName("file", name, sizeof name);
    // Walking each value to its NUL lets a sanitizer see a missing terminator.
    for (FormEntry *e = cgiFindFormEntry("file"); e; e = cgiFindNextFormEntry())
        (void)std::strlen(e->value);
    cgiReleaseResources();
    if (in)
        std::fclose(in);
    return 0;
}
