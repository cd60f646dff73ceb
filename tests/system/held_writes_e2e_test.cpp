// Every system page that stores rows or parameters, run while another connection holds
// the database's write lock: its error, no notice, nothing changed.
//
// Writing pages left out:
//   "/1005"  the restart poll repairs two motion intervals on the side; its answer is the
//            core service's state, which a failed repair does not make false (the next poll
//            repairs again)
//   "/1008"  the profile tool writes the imported rows, not the page
//   "/1031"  the core service stores the UPnP row; the page writes nothing

#include <cstring>

#include "common/fileio.h"
#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_system.h"
#include "tests/support/held_write.h"

namespace {

const std::string kCgiError = "CGI ERROR";

void set_param(const char *key, int value) { ASSERT_EQ(set_param_int(qvpath::kDatabase, key, value), 0); }

void seed_operator(WebE2E &)
{
    user_info u;
    std::memset(&u, 0, sizeof u);
    u.id = 4;
    u.enable = 1;
    u.type = 1;
    std::strcpy(u.name, "op");
    std::strcpy(u.password, "0123456789abcdef0123456789abcdef");
    ASSERT_EQ(write_user(qvpath::kDatabase, &u), 0);
}

// An installed OEM package: the clean-up must leave it when it cannot record the reset.
void oem_installed(WebE2E &)
{
    const std::string area = WebE2E::root->path(qvpath::kOemDir);
    qv_mkdirs(area.c_str());
    qv_mkdirs(WebE2E::root->path(qvpath::kAppDir).c_str());
    ASSERT_EQ(qv_write_file((area + "/logo.jpg").c_str(), "logo", 4), 0);
    set_param("oem_type", 3);
}

const held_write_case kSystemWrites[] = {
    {"/1012", R"({"hostName": "nvr-2.lan", "deviceId": 7})", kCgiError},
    {"/6081", R"({"mainResolution": 3, "audioOutputOn": 1, "audioVolume": 50, "hdmiAudioOn": 0, "subResolution": 2,
        "wizardEnable": 1, "hostname": "nvr", "deviceId": 9, "displayMode": 1, "subEnable": 0})",
     kCgiError},
    {"/1017", R"({"logRetention": 2, "photoRetention": 4})", kCgiError},
    {"/1023", "", kCgiError, {}, [](WebE2E &) { set_param("qvfs_dbup", 1); }},
    {"/1024", "", kCgiError, {}, [](WebE2E &) { set_param("permission_update", 1); }},
    {"/1033", R"({"enable": 1, "wday": 3, "hour": 2})", kCgiError},
    {"/6071", R"({"name": "op", "password": "0123456789ABCDEF0123456789abcdef", "type": 1, "permission": -1,
        "remotePermission": 3})",
     kCgiError},
    {"/6072", R"({"id": 4, "name": "op2"})", kCgiError, {}, seed_operator},
    {"/6073", R"({"id": 4, "type": 1})", kCgiError, {}, seed_operator},
    {"/6301", R"({"filterEnable": 1, "filterType": 0, "filterList": [{"address_type": 2, "address": "10.0.0.1"}]})",
     kCgiError},
    {"/ipc", R"({"startip": "10.0.0.254", "chnNum": 3, "chnFre": 2})", kCgiError},
    // "decode" and "hotplug" store the same way; "oemclean" stores and removes files.
    {"/vb.htm", "decode=1", "ERROR"},
    {"/vb.htm", "oemclean", "ERROR", {}, oem_installed},
};

QV_HELD_WRITE_TESTS(System, WebE2E, kSystemWrites)

} // namespace
