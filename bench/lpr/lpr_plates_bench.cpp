// Cost of "/6184" adding a batch of 1000 plates against adding 1 plate, in the same run.
// A batch is one transaction, so the ratio stays far below 1000.
//
//   bench_lpr_plates [ROUNDS]

#include <string>

#include "bench/support/cgi_bench.h"

// count plates "<prefix>%2D<n>" (the "-" URL-encoded) on the black list.
static std::string body(const char *prefix, int count)
{
    std::string plates;
    for (int n = 0; n < count; n++)
        plates += std::string(n ? ", " : "") + "[\"black\", \"" + prefix + "%2D" + std::to_string(n) + "\"]";
    return "{\"cnt\": " + std::to_string(count) + ", \"plate\": [" + plates + "]}";
}

int main(int argc, char **argv)
{
    // Each round replaces the same plates, so the list does not grow.
    return run_paired_requests("/6184", bench_rounds(argc, argv, 20),
                               {body("B", 1000), "\"count\":1000", "/6184 adding 1000 plates"},
                               {body("O", 1), "\"count\":1", "/6184 adding 1 plate"});
}
