// The status pages: each sends one request without payload and turns the answer into
// JSON; the storage-group page reads the database only.

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_alarm.h"
#include "platform/qvdb/qvdb_camera.h"
#include "platform/qvdb/qvdb_storage.h"
#include "platform/qvdb/qvdb_video.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/status/status_records.h"
#include "webcgi/status/status.h"

namespace {

const char *const kDb = qvpath::kDatabase;

// Only sends the request; the page is written by a decoder. The answer's code is the request code
// plus 5000, and kStatusAnswers maps it to the decoder, so REQ_NETIF_STATUS_GET ends in
// on_get_network_status_cb. A new query therefore needs a row in that table as well as a handler.
void status_query(int code)
{
    cgi_core_call(on_status_ipc_callback, code, nullptr, 0, CGI_ANSWER_JSON);
}

// "max_cameras" bounded to the channels a mask can name.
int status_max_cameras(void)
{
    int n = get_param_int(kDb, "max_cameras", 32);
    return n < 0 ? 0 : (n > STATUS_MAX_CHANNELS ? STATUS_MAX_CHANNELS : n);
}

// Channel n is bit n: mask 5 (binary 101) gives 1 for channels 0 and 2 and 0 for channel 1. n must
// stay within 0 to 63, since a wider shift of a 64-bit value is undefined.
int bit_of(uint64_t mask, int n)
{
    return static_cast<int>((mask >> n) & 1u);
}

// Builds numbered keys, so "AlarmInType" with k 2 becomes "AlarmInType2". The buffer holds 31
// characters; a longer prefix would lose its number and make keys collide.
void put_keyed(json_object *o, const char *prefix, int k, int32_t value)
{
    char key[32];
    snprintf(key, sizeof key, "%s%d", prefix, k);
    cgi_put_int(o, key, value);
}

// N is deduced from the array itself, so the field's real size travels with it. A plain char
// pointer, whose size is unknown, does not compile here.
template <size_t N>
void put_keyed_text(json_object *o, const char *prefix, int k, const char (&field)[N])
{
    char key[32];
    snprintf(key, sizeof key, "%s%d", prefix, k);
    cgi_put_field(o, key, field, N);
}

// The caller owns the returned object; the camera page passes it straight to add_to, which
// attaches or releases it.
json_object *stream_object(const stream_status &s)
{
    json_object *o = json_object_new_object();
    json_object *res = json_object_new_object();
    cgi_put_int(res, "width", s.width);
    cgi_put_int(res, "height", s.height);
    // Attaching hands res over to o, so it is released here only when it could not be attached.
    // json_object_put accepts null.
    if (o && res)
        json_object_object_add(o, "res", res);
    else
        json_object_put(res);
    cgi_put_int(o, "framerate", s.framerate);
    cgi_put_int(o, "bitrate", s.bitrate);
    cgi_put_int(o, "connection", s.connection);
    cgi_put_int(o, "connectStatus", s.connectStatus);
    return o;
}

// Stands in for a stream without a record. "res" is then the text "--" instead of a width and
// height object, and "connectStatus" is left out, so a reader of the page has to accept both
// shapes.
json_object *absent_stream_object(void)
{
    json_object *o = json_object_new_object();
    for (const char *k : {"res", "framerate", "bitrate", "connection"})
        cgi_put_str(o, k, "--");
    return o;
}

// Takes over value in either case: it becomes part of obj, or is released when obj is null.
// Callers must not release it afterwards, which is why freshly built objects can be passed in
// directly.
void add_to(json_object *obj, const char *key, json_object *value)
{
    if (obj && value)
        json_object_object_add(obj, key, value);
    else
        json_object_put(value);
}

// Answers {key: list} and sets the flag.
void answer_list_done(const char *key, json_object *list)
{
    JsonPtr obj(json_object_new_object());
    add_to(obj.get(), key, list);
    cgi_answer_json_done(obj.get(), 1);
}

} // namespace

void on_get_network_status(char *) { status_query(REQ_NETIF_STATUS_GET); }
void on_get_network_traffic(char *) { status_query(REQ_NETIF_TRAFFIC_GET); }
void on_get_camera_status(char *) { status_query(REQ_CAMERA_STATUS_GET); }
void on_get_event_status(char *) { status_query(REQ_EVENT_STATUS_GET); }
void on_get_usage_summary(char *) { status_query(REQ_USAGE_SUMMARY_GET); }
void on_get_channel_support_info(char *) { status_query(REQ_CHANNEL_SUPPORT_GET); }
void on_cgi_get_online_user_status(char *) { status_query(REQ_ONLINE_USERS_GET); }
void on_status_noop(char *) {}

// The record type given to cgi_json_record_list must be the one whose size kStatusAnswers lists
// for this answer, because the payload is read as an array of it. The same holds for the traffic
// and online-user decoders.
void on_get_network_status_cb(int count, const void *payload)
{
    json_object *list = cgi_json_record_list<netif_status>(payload, count, [](json_object *o, const netif_status &r) {
        cgi_put_text(o, "ifname", r.ifname);
        cgi_put_int(o, "id", r.id);
        cgi_put_int(o, "state", r.state);
        cgi_put_int(o, "speedMode", r.speedMode);
        cgi_put_int(o, "duplex", r.duplex);
        cgi_put_int(o, "enable", r.enable);
        cgi_put_int(o, "dhcpEnable", r.dhcpEnable);
        cgi_put_text(o, "ipAddr", r.ipAddr);
        cgi_put_text(o, "MAC", r.MAC);
        cgi_put_text(o, "primaryDNS", r.primaryDNS);
        cgi_put_text(o, "secondDNS", r.secondDNS);
        cgi_put_text(o, "gateway", r.gateway);
        cgi_put_text(o, "netmask", r.netmask);
        cgi_put_int(o, "mtu", r.mtu);
        cgi_put_int(o, "ip6mode", r.ip6mode);
        cgi_put_text(o, "ip6address", r.ip6address);
        cgi_put_int(o, "ip6prefix", r.ip6prefix);
        cgi_put_text(o, "ip6gateway", r.ip6gateway);
    });
    answer_list_done("netif", list);
}

void on_get_network_traffic_cb(int count, const void *payload)
{
    json_object *list = cgi_json_record_list<netif_traffic>(payload, count, [](json_object *o, const netif_traffic &r) {
        cgi_put_int(o, "id", r.id);
        cgi_put_text(o, "ifname", r.ifname);
        cgi_put_int(o, "RxSpeed", r.RxSpeed);
        cgi_put_int(o, "TxSpeed", r.TxSpeed);
    });
    answer_list_done("netif", list);
}

// Lists every configured channel and merges the records in, with i walking the channels and p the
// records. With four channels and records for 1 and 3, channel 0 does not match record 0 and gets
// "--", channel 1 takes it and moves p on, channel 2 gets "--" and channel 3 takes record 1. This
// needs the records in ascending channel order without repeats: p moves only on a match, so a
// record that never matches leaves all later channels at "--".
void on_get_camera_status_cb(int count, const void *payload)
{
    int n = status_max_cameras();
    json_object *list = json_object_new_array();
    int p = 0;
    for (int i = 0; list && i < n; i++) {
        camera_param cam;
        std::memset(&cam, 0, sizeof cam);
        read_camera(kDb, &cam, i);
        char name[64] = "";
        read_osd_name(kDb, name, sizeof name, i);
        json_object *o = json_object_new_object();
        if (!o)
            break;
        cgi_put_int(o, "id", i);
        cgi_put_text(o, "name", name);
        cgi_put_int(o, "enable", cam.enable);
        // cgi_put_str gets no length, so the array must be terminated before it is tested and
        // passed on, even if the stored address fills it.
        cam.ipAddr[sizeof cam.ipAddr - 1] = '\0';
        cgi_put_str(o, "ipAddr", cam.ipAddr[0] ? cam.ipAddr : "--");
        camera_stream_status rec;
        // The order matters: p < count is tested first, so no record past the payload is read, and
        // the comma copies record p into rec before its channel is compared. rec is used only in
        // the matching branch.
        if (p < count && (cgi_record_at(payload, p, &rec), rec.chn == i)) {
            cgi_put_int(o, "recordOn", rec.recordOn);
            cgi_put_int(o, "alarmOn", rec.alarmOn);
            add_to(o, "main", stream_object(rec.main));
            add_to(o, "sub", stream_object(rec.sub));
            p++;
        } else {
            cgi_put_str(o, "recordOn", "--");
            cgi_put_str(o, "alarmOn", "--");
            add_to(o, "main", absent_stream_object());
            add_to(o, "sub", absent_stream_object());
        }
        json_object_array_add(list, o);
    }
    answer_list_done("IPC", list);
}

namespace {

// Pairs a JSON key with a pointer to the event_status mask behind it, so event_camera_list can
// write all these flags in one loop. Another mask of this kind needs just one more row in
// kSmartMasks.
struct event_mask_key {
    const char *key;
    uint64_t event_status::*mask;
};
const event_mask_key kSmartMasks[] = {
    {"entrance", &event_status::entrance},         {"exiting", &event_status::exiting},
    {"advancedMotion", &event_status::advancedMotion}, {"tampering", &event_status::tampering},
    {"lineCrossing", &event_status::lineCrossing}, {"loitering", &event_status::loitering},
    {"humanDetection", &event_status::humanDetection}, {"objectleftremove", &event_status::objectleftremove},
};

// The first index is the number of the input or output, the second the channel: in[2][5] is input
// 2 of channel 5.
struct camera_alarm_names {
    alarm_chn_in_name in[4][QVDB_ALARM_CHANNELS];
    alarm_chn_out_name out[2][QVDB_ALARM_CHANNELS];
};

// Each read fills one input or output number for the whole channel range, so six reads serve all
// cameras and event_camera_list needs no alarm-name query of its own.
void read_camera_alarm_names(camera_alarm_names *names)
{
    std::memset(names, 0, sizeof *names);
    for (int k = 0; k < 4; k++)
        read_alarm_chnIn_event_names(kDb, names->in[k], QVDB_ALARM_CHANNELS, k);
    for (int k = 0; k < 2; k++)
        read_alarm_chnOut_event_names(kDb, names->out[k], QVDB_ALARM_CHANNELS, k);
}

// Joins the live bits of ev with stored names and addresses, one object per channel below
// status_max_cameras. If an object cannot be allocated, the loop stops and the entries built so
// far are returned. The caller owns the list.
json_object *event_camera_list(const event_status &ev, const camera_alarm_names &names)
{
    int n = status_max_cameras();
    json_object *list = json_object_new_array();
    for (int c = 0; list && c < n; c++) {
        json_object *o = json_object_new_object();
        if (!o)
            break;
        camera_param cam;
        std::memset(&cam, 0, sizeof cam);
        read_camera(kDb, &cam, c);
        char name[64] = "";
        read_osd_name(kDb, name, sizeof name, c);
        cgi_put_int(o, "id", c);
        cgi_put_text(o, "name", name);
        cgi_put_text(o, "ipAddr", cam.ipAddr);
        cgi_put_int(o, "videolossOn", bit_of(ev.videoloss, c));
        cgi_put_int(o, "motionOn", bit_of(ev.motion, c));
        cgi_put_int(o, "ioOn", 1);
        for (const event_mask_key &m : kSmartMasks)
            cgi_put_int(o, m.key, bit_of(ev.*m.mask, c));
        cgi_put_int(o, "in", ev.counts[c].in);
        cgi_put_int(o, "out", ev.counts[c].out);
        for (int k = 0; k < 4; k++) {
            put_keyed_text(o, "AlarmInName", k, names.in[k][c].name);
            put_keyed(o, "AlarmInType", k, bit_of(ev.cam_in_type[k], c));
            put_keyed(o, "AlarmInState", k, bit_of(ev.cam_in_state[k], c));
            // A camera has four inputs but two outputs here, and names.out has rows 0 and 1 only,
            // so this test also keeps k inside the array.
            if (k < 2) {
                put_keyed_text(o, "AlarmOutName", k, names.out[k][c].name);
                put_keyed(o, "AlarmOutDelay", k, names.out[k][c].delayTime);
                put_keyed(o, "AlarmOutType", k, bit_of(ev.cam_out_type[k], c));
                put_keyed(o, "AlarmOutState", k, bit_of(ev.cam_out_state[k], c));
            }
        }
        json_object_array_add(list, o);
    }
    return list;
}

// The recorder's alarm inputs or outputs: for n below the count parameter and the rows
// read, one object with "id", the row's fields (add) and "state" (bit n of states).
template <class Row, size_t N, class Add>
json_object *recorder_alarm_list(int (*reader)(const char *, Row *, int *), Row (&rows)[N], const char *count_param,
                                 uint32_t states, Add add)
{
    // Cleared first because the loop below is limited by the parameter and the array size, not by
    // count: a row the reader leaves unfilled is listed with empty fields.
    std::memset(rows, 0, sizeof rows);
    int count = 0;
    reader(kDb, rows, &count);
    int n = get_param_int(kDb, count_param, static_cast<int>(N));
    json_object *list = json_object_new_array();
    // With 16 rows, a parameter of 4 lists ids 0 to 3, one of 40 stops after id 15, and a negative
    // one gives an empty list. The parameter defaults to the array size.
    for (int i = 0; list && i < n && i < static_cast<int>(N); i++) {
        json_object *o = json_object_new_object();
        if (!o)
            break;
        cgi_put_int(o, "id", i);
        add(o, rows[i]);
        // Bit i belongs to row i, so states 6 (binary 110) gives 0, 1, 1 for the first three rows.
        cgi_put_int(o, "state", static_cast<int32_t>((states >> i) & 1u));
        json_object_array_add(list, o);
    }
    return list;
}

json_object *event_alarm_in_list(const event_status &ev)
{
    alarm_in_info rows[QVDB_ALARM_INPUTS];
    return recorder_alarm_list(read_alarm_ins, rows, "alarm_in", ev.alarm_in_state,
                               [](json_object *o, const alarm_in_info &r) {
                                   cgi_put_text(o, "name", r.name);
                                   cgi_put_int(o, "type", r.type);
                               });
}

json_object *event_alarm_out_list(const event_status &ev)
{
    alarm_out_info rows[QVDB_ALARM_OUTPUTS];
    return recorder_alarm_list(read_alarm_outs, rows, "alarm_out", ev.alarm_out_state,
                               [](json_object *o, const alarm_out_info &r) {
                                   cgi_put_text(o, "name", r.name);
                                   cgi_put_int(o, "type", r.type);
                                   cgi_put_int(o, "duration", r.durationTime);
                               });
}

} // namespace

void on_get_event_status_cb(int count, const void *payload)
{
    // Too large for the decoder thread's stack.
    std::unique_ptr<event_status> ev(new event_status);
    if (!cgi_first_record(count, payload, ev.get()))
        return;
    std::unique_ptr<camera_alarm_names> names(new camera_alarm_names);
    read_camera_alarm_names(names.get());
    JsonPtr obj(json_object_new_object());
    add_to(obj.get(), "cameras", event_camera_list(*ev, *names));
    add_to(obj.get(), "alarmIn", event_alarm_in_list(*ev));
    add_to(obj.get(), "alarmOut", event_alarm_out_list(*ev));
    cgi_answer_json_done(obj.get(), 1);
}

// Packs the channels into two strings with one character each, where the position is the channel
// number. Entries with support 1, 0, 1 begin "101", and kinds 1, 2, 7 begin "120", since any kind
// other than 1 or 2 becomes '0'. The extra byte in each buffer stays zero from the initialiser and
// ends the string.
void on_get_channel_support_info_cb(int count, const void *payload)
{
    std::unique_ptr<channel_support_info> info(new channel_support_info);
    if (!cgi_first_record(count, payload, info.get()))
        return;
    char support[STATUS_MAX_CHANNELS + 1] = "";
    char type[STATUS_MAX_CHANNELS + 1] = "";
    for (int i = 0; i < STATUS_MAX_CHANNELS; i++) {
        const vca_support_entry &e = info->entries[i];
        support[i] = e.support == 1 ? '1' : '0';
        type[i] = e.kind == 1 ? '1' : (e.kind == 2 ? '2' : '0');
    }
    JsonPtr obj(json_object_new_object());
    cgi_put_str(obj.get(), "support", support);
    cgi_put_str(obj.get(), "type", type);
    cgi_answer_json_done(obj.get(), 1);
}

void on_get_usage_summary_cb(int count, const void *payload)
{
    usage_summary u;
    if (!cgi_first_record(count, payload, &u))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "total", u.total);
    cgi_put_int(obj.get(), "free", u.free);
    cgi_put_int(obj.get(), "used", u.used);
    cgi_answer_json_done(obj.get(), 1);
}

// Unlike the other list pages, this one answers with the bare array instead of an object holding
// it under a key.
void on_cgi_get_online_user_status_cb(int count, const void *payload)
{
    JsonPtr list(cgi_json_record_list<online_user>(payload, count, [](json_object *o, const online_user &r) {
        cgi_put_text(o, "userName", r.userName);
        cgi_put_int(o, "userLevel", r.userLevel);
        cgi_put_text(o, "ipaddr", r.ipaddr);
        cgi_put_text(o, "loginTime", r.loginTime);
    }));
    cgi_answer_json_done(list.get(), 1);
}

// Sends no request: it reads the disk and group tables and answers within the handler itself. This
// is why it calls cgi_answer_json, where the decoders call cgi_answer_json_done.
void on_get_storage_group_info(char *)
{
    disk_info disks[36];
    group_info groups[QV_STORAGE_GROUPS];
    std::memset(disks, 0, sizeof disks);
    std::memset(groups, 0, sizeof groups);
    int n = 0;
    read_disks(kDb, disks, &n);
    read_groups(kDb, groups, &n);
    JsonPtr obj(json_object_new_object());
    if (!obj)
        return;
    json_object *chans = json_object_new_array();
    for (int i = 0; chans && i < QV_STORAGE_GROUPS; i++) {
        const char *mask = groups[i].chnMask;
        // The length is bounded by the field size, so a mask that fills its whole array needs no
        // terminator.
        size_t len = qv_field_len(mask, sizeof groups[i].chnMask);
        json_object_array_add(chans, json_object_new_string_len(mask, static_cast<int>(len)));
    }
    add_to(obj.get(), "channel", chans);
    json_object *dl = json_object_new_array();
    // 0 means a disabled disk, so group numbers are shifted up by one: an enabled disk in group 0
    // is sent as 1, and one in group 3 as 4. The position in the array identifies the disk.
    for (int i = 0; dl && i < 36; i++)
        json_object_array_add(dl, json_object_new_int(disks[i].enable == 0 ? 0 : disks[i].group + 1));
    add_to(obj.get(), "disk", dl);
    cgi_put_int(obj.get(), "max_chan", get_param_int(kDb, "max_cameras", 32));
    cgi_put_int(obj.get(), "group_enable", get_param_int(kDb, "group_mode", 0));
    cgi_answer_json(obj.get());
}
