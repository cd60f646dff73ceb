// Status pages end to end: decoders fed crafted records through the fake core.

#include <cstring>
#include <memory>
#include <string>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_alarm.h"
#include "platform/qvdb/qvdb_camera.h"
#include "platform/qvdb/qvdb_storage.h"
#include "tests/support/web_e2e.h"
#include "webcgi/frontend/json.h"
#include "webcgi/status/status_records.h"

namespace {

using Status = WebE2E;
// Feeds records to the status pages through the fake core and checks the JSON they make of them.
// Most tests write the settings and names a page reads from the database, script the core's answer
// as the raw bytes of a record, then fetch the page and pick out fields. The records are mostly
// zero with a few telling values, so a wrong offset, bit or index shows up as a wrong number. The
// storage page is the exception: it is answered from the database alone.
const char *const kDb = qvpath::kDatabase;

// Copies the record's memory as it stands, padding included. That is why the tests start from
// zeroed records and join several by adding the strings.
template <class T>
std::string bytes(const T &r)
{
    return std::string(reinterpret_cast<const char *>(&r), sizeof r);
}

void expect_json_text(json_object *o, const char *want)
{
    // PLAIN output has no blanks, and json-c keeps keys in the order they were added, so the order
    // of the keys is compared too.
    EXPECT_STREQ(json_object_to_json_string_ext(o, JSON_C_TO_STRING_PLAIN), want);
}

json_object *parse(const CgiAnswer &a)
{
    // The caller owns the object and hands it to a JsonPtr. A failed parse is only noted here,
    // since ASSERT can't be used in a function that returns a value.
    json_object *o = json_tokener_parse(a.body.c_str());
    EXPECT_NE(o, nullptr) << a.body;
    return o;
}

TEST_F(Status, CameraRecordsMatchTheirChannelsInAscendingOrderOnly)
{
    ASSERT_EQ(set_param_int(kDb, "max_cameras", 4), 0);
    ASSERT_EQ(write_camera_ip(kDb, 1, "192.0.2.11"), 0);
    // Records for channels 1 and 3 out of four, so 0 and 2 have to be filled in by the page.
    camera_stream_status a{}, b{};
    a.chn = 1;
    a.main.width = 1920;
    a.main.connectStatus = 3;
    a.recordOn = 1;
    b.chn = 3;
    b.sub.bitrate = 512;
    answer(REQ_CAMERA_STATUS_GET, bytes(a) + bytes(b));
    JsonPtr o(parse(get("/8002", "")));
    json_object *ipc = json_object_object_get(o.get(), "IPC");
    ASSERT_EQ(json_object_array_length(ipc), 4u);
    const char *expect[] = {
        R"({"id":0,"name":"","enable":0,"ipAddr":"--","recordOn":"--","alarmOn":"--","main":{"res":"--","framerate":"--","bitrate":"--","connection":"--"},"sub":{"res":"--","framerate":"--","bitrate":"--","connection":"--"}})",
        nullptr, nullptr, nullptr};
    // A channel without a record still gets a full object, with "--" for each value it lacks.
    EXPECT_STREQ(json_object_to_json_string_ext(json_object_array_get_idx(ipc, 0), JSON_C_TO_STRING_PLAIN),
                 expect[0]);
    json_object *c1 = json_object_array_get_idx(ipc, 1);
    EXPECT_STREQ(json_object_get_string(json_object_object_get(c1, "ipAddr")), "192.0.2.11");
    EXPECT_EQ(json_object_get_int(json_object_object_get(c1, "recordOn")), 1);
    json_object *main = json_object_object_get(c1, "main");
    EXPECT_EQ(json_object_get_int(json_object_object_get(json_object_object_get(main, "res"), "width")), 1920);
    EXPECT_EQ(json_object_get_int(json_object_object_get(main, "connectStatus")), 3);
    json_object *c3 = json_object_array_get_idx(ipc, 3);
    EXPECT_EQ(json_object_get_int(json_object_object_get(json_object_object_get(c3, "sub"), "bitrate")), 512);
    // Channel 2 lies between two matched ones, so the record for 3 must not be used up early or
    // shown here.
    EXPECT_STREQ(json_object_get_string(json_object_object_get(json_object_array_get_idx(ipc, 2), "recordOn")), "--");
}

TEST_F(Status, ARecordOutOfOrderIsNotMatched)
{
    ASSERT_EQ(set_param_int(kDb, "max_cameras", 6), 0);
    camera_stream_status a{}, b{};
    // The record for channel 5 comes before the one for 2. By the time 5 is matched, channel 2 has
    // been passed, so it keeps its "--".
    a.chn = 5;
    b.chn = 2;
    answer(REQ_CAMERA_STATUS_GET, bytes(a) + bytes(b));
    JsonPtr o(parse(get("/8002", "")));
    json_object *ipc = json_object_object_get(o.get(), "IPC");
    ASSERT_EQ(json_object_array_length(ipc), 6u);
    EXPECT_STREQ(json_object_get_string(json_object_object_get(json_object_array_get_idx(ipc, 2), "recordOn")), "--");
    EXPECT_EQ(json_object_get_int(json_object_object_get(json_object_array_get_idx(ipc, 5), "recordOn")), 0);
    // The type is checked as well because json_object_get_int also gives 0 for the text "--", so
    // the line above can't tell a match from a miss.
    EXPECT_EQ(json_object_get_type(json_object_object_get(json_object_array_get_idx(ipc, 5), "recordOn")),
              json_type_int);
}

TEST_F(Status, MaxCamerasStaysWithinTheMask)
{
    // Far above the 64 channels that a 64-bit event mask can hold; the list must stop there and
    // not follow the setting.
    ASSERT_EQ(set_param_int(kDb, "max_cameras", 1000), 0);
    answer(REQ_CAMERA_STATUS_GET, bytes(camera_stream_status{}));
    JsonPtr o(parse(get("/8002", "")));
    EXPECT_EQ(json_object_array_length(json_object_object_get(o.get(), "IPC")), 64u);
}

TEST_F(Status, EventBitsOfChannelFortyAndTheRecorderAlarms)
{
    ASSERT_EQ(set_param_int(kDb, "max_cameras", 64), 0);
    // Sets the length of the alarmIn list below to two.
    ASSERT_EQ(set_param_int(kDb, "alarm_in", 2), 0);
    // Channel 40, input 2: shown as AlarmInName2 of that camera.
    alarm_chn_in_name in_name{40, 2, "door"};
    ASSERT_EQ(write_alarm_chnIn_event_name(kDb, &in_name), 0);
    // Channel 40, output 1, a delay of 15: shown as AlarmOutName1 and AlarmOutDelay1.
    alarm_chn_out_name out_name{40, 1, 15, "siren"};
    ASSERT_EQ(write_alarm_chnOut_event_name(kDb, &out_name), 0);
    // The recorder's own inputs and outputs, kept apart from those of the cameras and listed under
    // alarmIn and alarmOut.
    alarm_in_info recorder_in{};
    recorder_in.id = 1;
    std::strcpy(recorder_in.name, "gate");
    recorder_in.type = 1;
    ASSERT_EQ(write_alarm_in(kDb, &recorder_in), 0);
    alarm_out_info recorder_out{};
    recorder_out.id = 3;
    std::strcpy(recorder_out.name, "horn");
    recorder_out.durationTime = 30;
    ASSERT_EQ(write_alarm_out(kDb, &recorder_out), 0);
    std::unique_ptr<event_status> ev(new event_status{});
    // The shift needs a 64-bit one. Channel 40 lies beyond 32 bits, so a mask handled as an int
    // anywhere on the way would lose it.
    ev->motion = 1ull << 40;
    ev->tampering = 1ull << 40;
    ev->counts[40] = {7, 9};
    // The index is the number of the input and the bit is the channel, so this is input 3 of
    // channel 40.
    ev->cam_in_state[3] = 1ull << 40;
    ev->cam_out_type[1] = 1ull << 40;
    // For the recorder the bit is the id itself: 2 is bit 1, input 1, and the 8 below is bit 3,
    // output 3.
    ev->alarm_in_state = 2;
    ev->alarm_out_state = 8;
    answer(REQ_EVENT_STATUS_GET, bytes(*ev));
    JsonPtr o(parse(get("/8003", "")));
    json_object *cams = json_object_object_get(o.get(), "cameras");
    ASSERT_EQ(json_object_array_length(cams), 64u);
    // The neighbours 39 and 41 must stay 0, which catches a bit position off by one.
    for (int c : {39, 40, 41}) {
        json_object *cam = json_object_array_get_idx(cams, static_cast<size_t>(c));
        int on = c == 40;
        EXPECT_EQ(json_object_get_int(json_object_object_get(cam, "motionOn")), on) << c;
        EXPECT_EQ(json_object_get_int(json_object_object_get(cam, "tampering")), on) << c;
        EXPECT_EQ(json_object_get_int(json_object_object_get(cam, "AlarmInState3")), on) << c;
        EXPECT_EQ(json_object_get_int(json_object_object_get(cam, "AlarmOutType1")), on) << c;
        // ioOn is 1 on all three channels although the record sets nothing for it.
        EXPECT_EQ(json_object_get_int(json_object_object_get(cam, "ioOn")), 1);
    }
    json_object *c40 = json_object_array_get_idx(cams, 40);
    EXPECT_EQ(json_object_get_int(json_object_object_get(c40, "in")), 7);
    EXPECT_EQ(json_object_get_int(json_object_object_get(c40, "out")), 9);
    EXPECT_STREQ(json_object_get_string(json_object_object_get(c40, "AlarmInName2")), "door");
    EXPECT_STREQ(json_object_get_string(json_object_object_get(c40, "AlarmOutName1")), "siren");
    EXPECT_EQ(json_object_get_int(json_object_object_get(c40, "AlarmOutDelay1")), 15);
    // The name belongs to channel 40 alone; its neighbour has the key with an empty text.
    EXPECT_STREQ(json_object_get_string(
                     json_object_object_get(json_object_array_get_idx(json_object_object_get(o.get(), "cameras"), 39),
                                            "AlarmInName2")),
                 "");
    // Key order of one camera object.
    std::string keys;
    // Walks the keys in the order they were added, which is the order the page writes them.
    json_object_object_foreach(c40, k, v)
    {
        (void)v;
        keys += std::string(k) + ",";
    }
    // The inputs and outputs take turns by number. There are four inputs but two outputs, so 2 and
    // 3 have input keys only.
    EXPECT_EQ(keys, "id,name,ipAddr,videolossOn,motionOn,ioOn,entrance,exiting,advancedMotion,tampering,lineCrossing,"
                    "loitering,humanDetection,objectleftremove,in,out,AlarmInName0,AlarmInType0,AlarmInState0,"
                    "AlarmOutName0,AlarmOutDelay0,AlarmOutType0,AlarmOutState0,AlarmInName1,AlarmInType1,"
                    "AlarmInState1,AlarmOutName1,AlarmOutDelay1,AlarmOutType1,AlarmOutState1,AlarmInName2,"
                    "AlarmInType2,AlarmInState2,AlarmInName3,AlarmInType3,AlarmInState3,");
    json_object *in = json_object_object_get(o.get(), "alarmIn");
    ASSERT_EQ(json_object_array_length(in), 2u);
    // The name and type come from the database row, the state from bit 1 of the core's mask.
    expect_json_text(json_object_array_get_idx(in, 1), R"({"id":1,"name":"gate","type":1,"state":1})");
    json_object *out = json_object_object_get(o.get(), "alarmOut");
    // Four outputs are listed although one row was written; the others, such as 2, show state 0.
    ASSERT_EQ(json_object_array_length(out), 4u);
    expect_json_text(json_object_array_get_idx(out, 3), R"({"id":3,"name":"horn","type":0,"duration":30,"state":1})");
    EXPECT_EQ(json_object_get_int(json_object_object_get(json_object_array_get_idx(out, 2), "state")), 0);
}

TEST_F(Status, ShortOrMissingAnswersGiveTheJsonError)
{
    // Not valid JSON because its key has no quotes, so the body is compared as text.
    const std::string err = R"({status:"CGI ERROR"})";
    // Each answer is shorter than its record and filled with non-zero bytes, so a page that
    // decoded it anyway would show numbers. "/8000" gets no answer at all.
    answer(REQ_EVENT_STATUS_GET, std::string(704, '\1'));
    answer(REQ_USAGE_SUMMARY_GET, std::string(11, '\1'));
    answer(REQ_CHANNEL_SUPPORT_GET, std::string(2815, '\1'));
    for (const char *p : {"/8003", "/8008", "/8009", "/8000"}) {
        SCOPED_TRACE(p);
        CgiAnswer a = get(p, "");
        EXPECT_EQ(a.body, err);
    }
    // This page stays silent where the others report an error.
    expect_silent(get("/8004", ""));
}

TEST_F(Status, SupportUsageInterfacesAndUsers)
{
    channel_support_info info{};
    // The three entries differ in their second and third members. The last has 2 where the others
    // have 1, and must show as 0 in both strings.
    info.entries[0] = {0, 1, 1, {}};
    info.entries[1] = {1, 1, 2, {}};
    info.entries[2] = {2, 2, 3, {}};
    answer(REQ_CHANNEL_SUPPORT_GET, bytes(info));
    // One character for each of 64 channels, two set and 62 zeros. Channel 2 is "0" in the type
    // string too, although its entry says 3.
    std::string support = "11" + std::string(62, '0'), type = "12" + std::string(62, '0');
    expect_json(get("/8009", ""), R"({"support":")" + support + R"(","type":")" + type + R"("})");

    usage_summary u{100, 40, 60};
    answer(REQ_USAGE_SUMMARY_GET, bytes(u));
    expect_json(get("/8008", ""), R"({"total":100,"free":40,"used":60})");

    netif_traffic t{};
    // The name fills its field to the last byte, so the page has to stop at the field's length and
    // not look for a NUL.
    std::memcpy(t.ifname, "eth0eth0eth0", 12); // no NUL in the field
    t.RxSpeed = 5;
    t.TxSpeed = 6;
    t.id = 1;
    // The three bytes after the record are too few for another one and must be ignored, leaving a
    // single interface.
    answer(REQ_NETIF_TRAFFIC_GET, bytes(t) + "xyz");
    expect_json(get("/8001", ""), R"({"netif":[{"id":1,"ifname":"eth0eth0eth0","RxSpeed":5,"TxSpeed":6}]})");

    netif_status n{};
    std::strcpy(n.ifname, "eth0");
    std::strcpy(n.ipAddr, "192.0.2.5");
    n.ip6mode = 2;
    n.mtu = 1500;
    // A zeroed record with four fields set; each of the others must still appear, as 0 or an empty
    // text.
    answer(REQ_NETIF_STATUS_GET, bytes(n));
    expect_json(get("/8000", ""),
                R"({"netif":[{"ifname":"eth0","id":0,"state":0,"speedMode":0,"duplex":0,"enable":0,"dhcpEnable":0,)"
                R"("ipAddr":"192.0.2.5","MAC":"","primaryDNS":"","secondDNS":"","gateway":"","netmask":"","mtu":1500,)"
                R"("ip6mode":2,"ip6address":"","ip6prefix":0,"ip6gateway":""}]})");

    // Users are 164 bytes apart; a partial record at the end is not read.
    online_user a{}, b{};
    std::strcpy(a.userName, "admin");
    a.userLevel = 0;
    std::strcpy(a.ipaddr, "192.0.2.9");
    std::strcpy(a.loginTime, "2026-12-17 10:00:00");
    std::strcpy(b.userName, "guest");
    b.userLevel = 2;
    // Two whole records and 152 bytes of a third, 12 short of the 164 needed, so the list ends
    // after guest.
    answer(REQ_ONLINE_USERS_GET, bytes(a) + bytes(b) + std::string(152, 'x'));
    expect_json(get("/8011", ""),
                R"([{"userName":"admin","userLevel":0,"ipaddr":"192.0.2.9","loginTime":"2026-12-17 10:00:00"},)"
                R"({"userName":"guest","userLevel":2,"ipaddr":"","loginTime":""}])");
}

TEST_F(Status, StorageGroupsFromTheDatabase)
{
    // Disk 1 is disabled with group 5, disk 2 enabled with group 0, disk 3 enabled with group 4;
    // enable stays 1 from the second to the third.
    disk_info d{};
    d.id = 1;
    d.enable = 0;
    d.group = 5;
    ASSERT_EQ(write_disk(kDb, &d), 0);
    d.id = 2;
    d.enable = 1;
    d.group = 0;
    ASSERT_EQ(write_disk(kDb, &d), 0);
    d.id = 3;
    d.group = 4;
    ASSERT_EQ(write_disk(kDb, &d), 0);
    ASSERT_EQ(set_param_int(kDb, "group_mode", 1), 0);
    JsonPtr o(parse(get("/8010", "")));
    json_object *disk = json_object_object_get(o.get(), "disk");
    // The list has a fixed 36 places, whatever number of disks has a row.
    ASSERT_EQ(json_object_array_length(disk), 36u);
    // Place id - 1 holds 0 for a disabled disk and group + 1 for an enabled one. Disk 1 gives 0
    // despite its group 5, disk 2 gives 0 + 1 = 1 and disk 3 gives 4 + 1 = 5, so group 0 can be
    // told from a disabled disk.
    EXPECT_EQ(json_object_get_int(json_object_array_get_idx(disk, 0)), 0);
    EXPECT_EQ(json_object_get_int(json_object_array_get_idx(disk, 1)), 1);
    EXPECT_EQ(json_object_get_int(json_object_array_get_idx(disk, 2)), 5);
    EXPECT_EQ(json_object_array_length(json_object_object_get(o.get(), "channel")), 16u);
    EXPECT_EQ(json_object_get_int(json_object_object_get(o.get(), "max_chan")), 32);
    // This is the group_mode setting written above.
    EXPECT_EQ(json_object_get_int(json_object_object_get(o.get(), "group_enable")), 1);
    // The core is never asked; the page needs nothing but the database.
    EXPECT_TRUE(requests().empty());
}

} // namespace
