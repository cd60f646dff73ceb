// Every factory shortcut, run while another connection holds the database's write lock:
// its error, no notice, nothing changed.

#include "tests/support/held_write.h"

namespace {

const held_write_case kAgingWrites[] = {
    {"/3300", R"({"sshEnable": 1})", "CGI ERROR"},
    {"/3301", R"({"autoLoginEnable": 1})", "CGI ERROR"},
    {"/3302", R"({"recordMode": 2})", "CGI ERROR"},
    {"/3303", R"({"wizardEnable": 1})", "CGI ERROR"},
    {"/3304", R"({"id": 5, "enable": 1, "ipAddr": "192.0.2.5", "managePort": 80, "userName": "u", "password": "p"})",
     "CGI ERROR"},
};

QV_HELD_WRITE_TESTS(Aging, WebE2E, kAgingWrites)

} // namespace
