#pragma once
// The event action model: what every event source does when its event fires (trigger
// channels, alarm outputs, sound, e-mail, PTZ, white LED, warning light, HTTP notice), each
// with a schedule of its own, carried by the pages as one JSON action object.
//
// A source is described once (event_action_source): its action row and where each key of
// the action object lives in it, its schedule and row tables, its PTZ type, whether its
// saver copies and which notice it sends. One saver, one reader and one copy work from the
// description, so a new source is a new entry, not a new saver.

#include <json-c/json.h>

#include <cstddef>
#include <cstdint>

#include "platform/qvdb/qvdb_event.h"
#include "platform/qvdb/qvdb_motion.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/fields.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/frontend/schedule.h"

static_assert(sizeof(week_schedule) == QVDB_WEEK_SCHEDULE_SIZE, "the database moves whole schedules");

// Keys of the action object; a source takes a subset (event_action_source::keys).
enum class action_key : uint8_t {
    effective,
    audible,
    email,
    ptz,
    white,
    white_info,
    warning,
    warning_info,
    http_sche,
    http_params,
    tri_chn_alarms,
    enable,
    tri_alarms,
    interval,
    audio_id,
    email_interval,
    email_pic_enable,
    tri_channels_pic,
    ptz_interval,
    alarmout_interval,
    white_interval,
    warning_light_interval,
    http_interval,
    tri_channels,
    ptz_params,
    count
};

constexpr uint32_t action_bit(action_key k) { return 1u << static_cast<unsigned>(k); }
constexpr uint32_t kActionAllKeys = (1u << static_cast<unsigned>(action_key::count)) - 1;

// Byte offsets of the action fields inside a source's row; -1 where the row has none.
struct action_row_layout {
    int16_t chnid;
    int16_t tri_mask;  // unsigned 64-bit
    int16_t tri_channels;
    int16_t tri_chn_alarms[2];
    int16_t tri_channels_pic;
    int16_t enable;
    int16_t tri_alarms;
    int16_t interval;
    int16_t audio_id;
    int16_t email_interval;
    int16_t email_pic_enable;
    int16_t ptz_interval;
    int16_t alarmout_interval;
    int16_t white_interval;
    int16_t warning_light_interval;
    int16_t http_interval;
};

// The layout of a row type that names its fields as event_action_info does.
template <class R>
constexpr action_row_layout action_layout_of()
{
    return action_row_layout{
        static_cast<int16_t>(offsetof(R, chnid)),
        static_cast<int16_t>(offsetof(R, tri_mask)),
        static_cast<int16_t>(offsetof(R, triChannels)),
        {static_cast<int16_t>(offsetof(R, triChnAlarms)),
         static_cast<int16_t>(offsetof(R, triChnAlarms) + sizeof(R::triChnAlarms[0]))},
        static_cast<int16_t>(offsetof(R, tri_channels_pic)),
        static_cast<int16_t>(offsetof(R, enable)),
        static_cast<int16_t>(offsetof(R, triAlarms)),
        static_cast<int16_t>(offsetof(R, interval)),
        static_cast<int16_t>(offsetof(R, audioId)),
        static_cast<int16_t>(offsetof(R, email_interval)),
        static_cast<int16_t>(offsetof(R, email_pic_enable)),
        static_cast<int16_t>(offsetof(R, ptz_interval)),
        static_cast<int16_t>(offsetof(R, alarmout_interval)),
        static_cast<int16_t>(offsetof(R, white_interval)),
        static_cast<int16_t>(offsetof(R, warning_light_interval)),
        static_cast<int16_t>(offsetof(R, http_notification_interval)),
    };
}

// Which notice tells the core service that a source's actions changed.
enum class action_notice : uint8_t {
    channel, // one 32-bit source number
    mask,    // event_chn_mask: the copied sources and the source itself
    none,    // the page sends one notice for everything it changed
};

// Whether the saver copies the source's actions to the sources of its copy mask.
enum class action_copy : uint8_t { none, on_save };

// Table names below may hold "%d", which stands for the source's sub number (the analytics
// kind, the alarm index); null: the source has no such table.
struct event_action_source {
    const char *row_kind;  // database kind of the action row, keyed (source number, sub)
    uint32_t row_size;
    action_row_layout layout;
    uint32_t keys;         // the keys the saver takes
    const char *id_key;    // the action object's key that names the source
    int32_t id_max;        // source numbers 0..id_max
    const char *schedules[4];  // effective, audible, e-mail, PTZ schedule tables
    const char *white_sche;
    const char *white_rows;
    const char *warning_sche;
    const char *warning_rows;
    const char *http_sche;
    const char *http_rows;
    const char *warning_key;       // "warningLight" ("warnLight" on some pages)
    const char *warning_info_key;  // "warningLightInfo"
    int32_t ptz_type;      // event_ptz_type of the source's PTZ rows, plus sub
    action_copy copy;
    action_notice notice;
    int32_t notice_code;
    ipc_callback dispatcher;  // the module's answer dispatcher, passed with the notice
};

#define ACTION_ROW_MAX 1024

extern const event_action_source kMotionActions;
extern const event_action_source kSmartEventActions;
// The recorder's alarm inputs (source = input 0..15, the row alarm_in_info) and the
// cameras' alarm inputs (source = channel, sub = alarm index 0..3). Their pages copy and
// notify once for all they changed, and name the source outside the action object.
extern const event_action_source kAlarmInActions;
extern const event_action_source kCameraAlarmInActions;
// A channel's video loss (the video_lost_info row); its page copies and notifies itself.
extern const event_action_source kVideoLossActions;
// Regional people counting, region r at [r] (the sub is the region).
extern const event_action_source kRegionalPcntActions[4];

// Camera event sources. Their pages send one notice of their own for everything they
// changed, and strip the keys the sources do not read ("ptzChnId", "ptzType").
// People-counting groups (source = group 0..8 under "groupid"): no effective schedule of
// their own; "effective" answers the audible schedule and is never stored. Their white-LED
// rows are the groups' own set (get_pcnt_white_params_*), outside the description.
extern const event_action_source kPeoplecntActions;
// POS devices (source = id 0..15) and face events (source = channel); the page puts the
// source number under "chnid" of the action object.
extern const event_action_source kPosActions;
extern const event_action_source kFaceActions;

// Saves the action object of one source (its number under src.id_key, absent reading as
// 0) and sub, taking the keys of src.keys & keys: schedules, white-LED, warning-light and
// HTTP parts, then the action row, which is written back (under the source number) only
// when a row key was present or the PTZ rows were stored; then the copy of a copying
// source and the notice. Returns 0 when it refuses (no dialog, source number out of range
// or not an integer, sub out of the row's range, a number in the white-LED, warning-light
// or PTZ lists that is not a JSON integer: nothing stored, no notice); otherwise
// 1 when a row key was present, plus 1 when the PTZ rows were stored. *stored (when
// given) is 0 when the parts were stored, -1 when the database took none of them (then
// nothing is copied or announced either), 1 when it refused.
// True when every number that event_action_save would take from dialog (keys & src.keys)
// is absent, null or a JSON integer in int32: pages that store more than one part check
// all of them before storing any.
bool event_action_values_valid(const event_action_source &src, uint32_t keys, json_object *dialog);

int event_action_save(const event_action_source &src, int sub, json_object *dialog, uint64_t copy_mask,
                      uint32_t keys = kActionAllKeys, int *stored = nullptr);

// Copies source id's action row (row given: those bytes instead of the stored row), its
// schedules, white-LED, warning-light and HTTP schedules and rows and its PTZ rows to every
// source of mask, keys set to each, in one transaction. Each target keeps its own HTTP
// password. 0 on success.
int event_action_copy(const event_action_source &src, int sub, int id, uint64_t mask,
                      const void *row = nullptr);

// What a query answer needs of one source: its sub, number and action row.
struct action_answer_ctx {
    const event_action_source *src;
    int sub;
    int id;
    const void *row;
    const cgi_field_map *own;  // the source's own row fields (answered under their keys), or null
};

// Adds the answer keys in order to obj: action keys as the pages read them (schedules,
// row lists, "triChnAlarms", row fields, "audioIdMask", "ptzParams", "chnid"); any other
// key from ctx.own. A key that neither knows is left out.
void event_action_answer(const action_answer_ctx &ctx, const char *const *keys, size_t n, json_object *obj);

template <size_t N>
inline void event_action_answer(const action_answer_ctx &ctx, const char *const (&keys)[N], json_object *obj)
{
    event_action_answer(ctx, keys, N, obj);
}

// Table name of a source's table pattern for sub into out; -1 (out "") for no pattern.
int event_action_table(const char *pattern, int sub, char (&out)[64]);

// The analytics events' saver: kind 0..8, its dialog and copy mask. Kind 7 never stores
// an effective schedule here. *stored as event_action_save's (1 for a kind above 8).
int save_vca_dialog_data(unsigned kind, json_object *dialog, uint64_t mask, int *stored = nullptr);
// Copies analytics kind's actions of chnid to the channels of mask; 0 on success.
int copy_smart_event_action(int kind, int chnid, uint64_t mask, int fourth);

// Motion's saver (no copy; notice 1403 with the channel); *stored as event_action_save's.
int save_motion_dialog_data(json_object *dialog, int *stored = nullptr);

// Table-keyed schedules of the white-LED and warning-light actions.
int read_whiteled_effective_schedule(const char *db, week_schedule *s, const event_table_key *key);
int write_whiteled_effective_schedule(const char *db, const week_schedule *s, const event_table_key *key);
int copy_whiteled_effective_schedules(const char *db, const week_schedule *s, const event_table_key *key,
                                      uint64_t mask);
int read_warning_light_effective_schedule(const char *db, week_schedule *s, const event_table_key *key);
int write_warning_light_effective_schedule(const char *db, const week_schedule *s, const event_table_key *key);
int copy_warning_light_effective_schedules(const char *db, const week_schedule *s, const event_table_key *key,
                                           uint64_t mask);

// ---- Licence-plate modes: -1 the plate event, 0 black, 1 white, 2 visitor list ----

// The plate modes' sources, mode m at [m + 1]. The sub of each is the mode; the plate event
// keeps its table-keyed parts and PTZ rows with the visitor list's.
extern const event_action_source kAnprActions[4];

// Saves the action object of plate mode (-1..2) on channel chnid (the page names the
// channel outside the object; it is put into the object). "enable" is taken only when the
// object holds it. The action row is written when a row key was present or PTZ rows were
// stored, and *row gets the row as stored (or as it was). No notice is sent. Returns 0 for
// a null dialog or row or a mode or channel out of range, else the saver's result;
// *stored as event_action_save's.
int save_anpr_dialog_data(json_object *dialog, event_action_info *row, int mode, int chnid,
                          int *stored = nullptr);

// One schedule of a plate mode as its JSON form (caller owns it): kind 0 audible, 1 e-mail,
// 2 PTZ, 3 effective; any other kind gives the empty schedule.
json_object *get_anpr_schedule(int chnid, int mode, int kind);

#define REQ_MOTION_CHANGED 1403
#define REQ_MOTION_MASK_CHANGED 1410
#define REQ_SMART_EVENT_MASK_CHANGED 1412
