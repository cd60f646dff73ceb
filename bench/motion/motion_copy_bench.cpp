// Cost of "/6112" saving a channel's whole motion setup and copying it to the 63 other
// channels, against the same save with an empty copy mask, in the same run. The copy is one
// transaction whatever the number of channels, so the ratio stays small.
//
//   bench_motion_copy [ROUNDS]

#include <string>

#include "bench/support/cgi_bench.h"

static std::string schedule(const char *start)
{
    std::string day = std::string("[[\"") + start + "\", \"23:59\", 1]]";
    std::string week = "[";
    for (int d = 0; d < 8; d++)
        week += (d ? ", " : "") + day;
    return week + "]";
}

// Every part of the action object, so that the copy has every part to carry.
static std::string body(const std::string &copy, int count)
{
    std::string dialog = R"({"chnid": 0, "enable": 1, "triChannels": "0110", "triAlarms": 3, "interval": 30,
        "email_interval": 60, "audioId": 1, "triChnAlarms": ["1", "01"], "effective": )" + schedule("00:10") +
                         R"(, "audible": )" + schedule("00:20") + R"(, "email": )" + schedule("00:30") +
                         R"(, "ptz": )" + schedule("00:40") + R"(, "white": )" + schedule("00:50") +
                         R"(, "warningLight": )" + schedule("01:00") + R"(, "httpSche": )" + schedule("01:10") +
                         R"(, "whiteInfo": [[3, 1, 10], [4, 1, 10]], "warningLightInfo": [[4, 20]],
        "httpParams": {"url": "http://192.0.2.8/n", "username": "op", "password": "pw"},
        "ptzParams": [{"acto_ptz_channel": 6, "acto_ptz_type": 1, "acto_ptz_preset": 2}]})";
    return R"({"chnid": 0, "enableQV": 1, "sensitivity": 5, "motionTable": "map", "copyChn": )" + copy +
           R"(, "copyCnt": )" + std::to_string(count) + R"(, "dialog": )" + dialog + "}";
}

int main(int argc, char **argv)
{
    std::string all = "[";
    for (int n = 1; n < 64; n++)
        all += (n > 1 ? ", " : "") + std::to_string(n);
    all += "]";
    return run_paired_requests("/6112", bench_rounds(argc, argv, 30),
                               {body(all, 63), "OK", "/6112 copying to 63 channels"},
                               {body("[]", 0), "OK", "/6112 with an empty copy mask"});
}
