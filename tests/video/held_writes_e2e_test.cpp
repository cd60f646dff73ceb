// Every page of the video module that stores rows, run while another connection holds the
// database's write lock: no success answer, no change notice, rows and files as they were.
//
// Left out, as they store nothing of their own: "/6019", "/6173" (the cameras' masks),
// "/6131", "/6196" to "/6198", "/6191", "/6195", "/6996", "/6147", "/6154" (camera settings
// through the core service) and "/6178" (starts and stops the snapshots).

#include <string>
#include <vector>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "tests/support/held_write.h"
#include "tests/video/video_e2e.h"
#include "webcgi/video/analytics/vca_records.h"
#include "webcgi/video/plates/lpr_records.h"
#include "webcgi/video/analytics/regional.h"
#include "webcgi/video/analytics/vca2.h"

namespace {

// The plain text that most rows of kVideoWrites expect as the refusal. Rows for pages that refuse
// in JSON name kJsonErrorAnswer instead, and "/6150" has a text of its own, so the expected answer
// belongs to each row and is not a default.
const std::string kText = "CGI ERROR";
// The nesting is days, then periods, then [start, end, number], so this is one day with one period
// from 01:00 to 02:00. It is spliced into bodies without quotes, because it has to arrive as a
// JSON array and not as text.
const std::string kSched = R"([[["01:00", "02:00", 1]]])";

// The camera takes the settings that follow a save: a page that went on would answer success.
std::function<void(WebE2E &)> camera_takes(int code)
{
    // The code is captured by value because camera_takes has returned long before the row's
    // preparation step runs. Status 0 is the reply prepared for that one request code, so the code
    // given in a row must be the one its page sends.
    return [code](WebE2E &t) { t.answer(code, bytes_of_status(0)); };
}

// Builds the action object that the analytics pages carry. The channel is a parameter because the
// object repeats the "chnid" of the body around it: "/6139" pairs channel 4 with dialog(4),
// "/6171" pairs 6 with dialog(6).
std::string dialog(int chn)
{
    // "triChannels" is text with one character per channel, counted from 0. Read the way
    // get_channel_mask reads it, "0101" names channels 1 and 3.
    return R"({"chnid": )" + std::to_string(chn) + R"(, "triChannels": "0101", "interval": 30, "effective": )" +
           kSched + "}";
}

// A region-based analytics page with its dialog.
std::string vca_body(const std::string &extra)
{
    // The extra part must be empty or end with a comma, since "copyChn" follows it directly. For
    // example, "ignore_time": 3, keeps the object valid, and so does an empty string, because the
    // comma after "enable" is already there.
    return R"({"chnid": 1, "enable": 1, )" + extra + R"( "copyChn": "001", "dialog": )" + dialog(1) + "}";
}

// The weekly schedule in the shape "/6097" takes for "effective": seven days of start and end
// pairs. It differs from kSched, whose periods carry a third element, so the two cannot be
// swapped. That row uses both, kSched being the "audible" schedule inside its "action".
std::string camera_days()
{
    // One filled period comes first and empty pairs pad the rest of the day.
    std::string day = R"([["01:00","02:00"],["",""],["",""],["",""],["",""],["",""],["",""],["",""],["",""],["",""]])";
    // The comma goes before each day except the first, so the seven copies join without a trailing
    // comma, which strict JSON does not allow.
    std::string s = "[";
    for (int d = 0; d < 7; d++)
        s += (d ? "," : "") + day;
    return s + "]";
}

// Stores the row that "/6162", "/6163" and "/6164" then address: type 1, channel 4, PTZ channel 7.
// It must run before the lock is taken, as "/6160" is itself a page that is refused under the
// lock. Without a stored row those pages would have nothing to change, and unchanged rows would
// prove little.
void add_ptz_row(WebE2E &t)
{
    t.post("/6160", R"({"type": 1, "chn_id": 4, "acto_ptz_channel": 7, "acto_ptz_type": 1, "acto_ptz_preset": 1})");
}

// Puts plate E1 on the black list for "/6183" and "/6185", which both name E1. It writes through
// "/6184", so the plate database is in place for these rows without plate_database.
void add_plate(WebE2E &t) { t.post("/6184", R"({"cnt": 1, "plate": [["black", "E1"]]})"); }

// The plate database exists before its lock is taken (taking it would make the file).
void plate_database(WebE2E &)
{
    // ASSERT_EQ returns from the enclosing function on failure, which is why this helper has to
    // return void.
    ASSERT_EQ(qvdb_init_file(qvpath::kAnprDatabase), 0);
    // Closes what the init call opened, so that this process does not keep its own connection to
    // the plate database when the lock is taken.
    qvdb_close_all();
}

// Each row gives the path, the body and the expected refusal. Where needed, the fifth value is a
// step that prepares data or a camera reply, and the last one names the database to lock, as the
// plate list rows do with kAnprDatabase. The table is built during static initialisation from
// kText and kSched, so both must stay defined above it in this source file.
const std::vector<held_write_case> kVideoWrites = {
    // OSD and camera events.
    {"/6001", R"({"camId": 2, "camName": "x", "showName": 1, "showDate": 1, "showWeek": 1, "dateFormat": 0,
        "timeFormat": 0, "datePosX": 1, "datePosY": 1, "namePosX": 1, "namePosY": 1, "alpha": 1})", kText},
    {"/6002", R"({"camId": 5, "camName": "renamed"})", kText},
    {"/6091", R"({"camId": 2, "enable": 1, "type": 0, "triActions": 1, "triChannels": "1"})", kText},
    {"/6093", R"({"camId": 63, "enable": 1, "type": 1, "volume": 70, "duration": 5, "onEvent": 1, "offEvent": 2,
        "ongoingEvent": 3, "triActions": 4, "triChannels": "1"})", kText},
    {"/6998", R"({"exception": [1,2,3,4,5,6,7,8], "recordFailedMailInterval": 15})", kJsonErrorAnswer},
    // Motion.
    {"/6012", R"({"camId": 3, "enable": 2, "sensitivity": 4, "triChannels": "1", "triAlarms": 1, "interval": 20,
        "motionTable": "m", "enableQV": 1})", kText},
    {"/6013", R"({"camId": 7, "schedule": )" + kSched + "}", kText},
    {"/6112", R"({"chnid": 2, "enableQV": 1, "sensitivity": 8, "enableAI": 1, "detection": 2, "motionTable": "abc",
        "copyChn": [2, 5], "copyCnt": 2, "dialog": {"chnid": 2, "interval": 9}})", kText},
    {"/6113", R"({"camId": 9, "sensitivity": 5, "enableQV": 1, "enable": 1, "triAlarms": 2, "schedule": )" + kSched +
         "}", kText},
    {"/6114", R"({"camId": 9, "sensitivity": 6, "triChannels": "01", "interval": 4})", kText},
    {"/6117", R"({"chnid": 3, "email_interval": 33, "ptz_interval": 7, "audioId": 2})", kJsonErrorAnswer},
    {"/6118", R"({"camId": 5, "enable": 1, "interval": 30, "schedule": )" + kSched + "}", kText},
    {"/6119", R"({"camId": 4, "type": 2, "triAlarms": 6})", kText},
    {"/6152", R"({"camId": 7, "schedule": )" + kSched + "}", kText},
    {"/6159", R"({"camId": 7, "schedule": )" + kSched + "}", kText},
    // Video loss.
    {"/6016", R"({"camId": 9, "enable": 1, "triAlarms": 6, "interval": 30})", kText},
    {"/6017", R"({"camId": 4, "enable": 3, "schedule": )" + kSched + "}", kText},
    {"/6121", R"({"enable": 1, "interval": 30, "cnt": 2, "chnid": [5, 2], "schedule": )" + kSched + "}", kText},
    {"/6122", R"({"enable": 1, "interval": 40, "cnt": 2, "chnid": [7, 2], "schedule": )" + kSched + "}", kText},
    {"/6123", R"({"triAlarms": 3, "cnt": 2, "chnid": [7, 2]})", kText},
    {"/6165", R"({"camId": 3, "cnt": 2, "chnid": [3, 8], "schedule": )" + kSched + "}", kText},
    {"/6095", R"({"chnid": 3, "dialog": {"interval": 12}})", kJsonErrorAnswer},
    // The recorder's alarm inputs, as the video module's pages copy them.
    {"/6125", R"({"cnt": 2, "chnid": [5, 2], "enable": 1, "interval": 20, "schedule": )" + kSched + "}", kText},
    {"/6126", R"({"cnt": 2, "chnid": [5, 2], "enable": 1, "interval": 9, "triSnapshot": "0011", "schedule": )" +
         kSched + "}", kText},
    {"/6127", R"({"camId": 1, "type": 2, "cnt": 2, "chnid": [5, 2], "triAlarms": 6})", kText},
    {"/6167", R"({"camId": 5, "cnt": 2, "chnid": [5, 6], "schedule": )" + kSched + "}", kText},
    {"/6170", R"({"camId": 15, "schedule": )" + kSched + "}", kText},
    // Event PTZ rows.
    {"/6160", R"({"type": 1, "chn_id": 4, "acto_ptz_channel": 7, "acto_ptz_type": 2, "acto_ptz_patrol": 2})", kText},
    {"/6162", R"({"type": 1, "chn_id": 4, "acto_ptz_channel": 7})", kText, {}, add_ptz_row},
    {"/6163", R"({"type": 1, "chn_id": 4, "old_chn_id": 7, "acto_ptz_channel": 9, "acto_ptz_type": 3,
        "acto_ptz_pattern": 4})", kText, {}, add_ptz_row},
    {"/6164", R"({"type": 1, "chn_id": 4, "ptzChannel": [7]})", kText, {}, add_ptz_row},
    // Snapshots.
    {"/6175", R"({"cnt": 2, "chnid": [1, 2], "schedule": )" + kSched + "}", kText},
    {"/6177", R"({"resolution": 2, "quality": 3, "interval": 4, "cnt": 2, "chnid": [6, 8]})", kText},
    // Analytics: the actions are saved before the camera is asked.
    {"/6133", vca_body(R"("type": 0, "sensitivity": 3,)"), kText, {}, camera_takes(REQ_VCA_REGION_ENTRANCE_SET)},
    {"/6135", vca_body(R"("ignore_time": 3,)"), kText, {}, camera_takes(REQ_VCA_ADVANCED_MOTION_SET)},
    {"/6137", vca_body(""), kText, {}, camera_takes(REQ_VCA_TAMPER_SET)},
    {"/6139", R"({"chnid": 4, "copyChn": "", "dialog": )" + dialog(4) + "}", kText, {},
     camera_takes(REQ_VCA_LINE_CROSSING_SET)},
    {"/6141", vca_body(R"("time": 12,)"), kText, {}, camera_takes(REQ_VCA_LOITERING_SET)},
    {"/6143", vca_body(R"("tracks": 2,)"), kText, {}, camera_takes(REQ_VCA_HUMAN_SET)},
    {"/6145", R"({"chnid": 5, "osdType": 300, "lineEnable": [1, 0, 0, 0], "copyChn": "", "dialog": {"chnid": 5,
        "interval": 3}})", kText, {}, camera_takes(REQ_VCA_PEOPLE_COUNT_SET)},
    {"/6171", R"({"chnid": 6, "left_enable": 1, "min_time": 9, "copyChn": "", "dialog": )" + dialog(6) + "}",
     kJsonErrorAnswer, {}, camera_takes(REQ_VCA_LEFT_REMOVE_SET)},
    {"/6193", R"({"chnid": 5, "sensitivity": 4, "copyChn": "0000011", "line": [{"enable": 1,
        "position": "0;0;460;260"}], "dialog": {"chnid": 5, "interval": 30, "triAlarms": 3}})", kText, {},
     camera_takes(REQ_CAMERA_VCA_LINE2_SET)},
    {"/6097", R"({"chnid": 6, "sensitivity": 4, "effective": )" + camera_days() +
                  R"(, "action": [{"interval": 4, "audible": )" + kSched + "}]}",
     kJsonErrorAnswer, {}, camera_takes(REQ_CAMERA_REGIONAL_PCNT_SET)},
    {"/6149", R"({"chnid": 2, "event": 7, "enable": 1, "triAlarms": 3, "interval": 4, "triChannels": "001",
        "effective": )" + kSched + "}", kText},
    {"/6150", R"({"channel": 1, "type": 0, "event": 2, "triAlarms": 5})", "ERROT"},
    // Licence plates: the modes' actions in the main database, the lists in their own.
    {"/6180", R"({"chnid": 2, "mode": 0, "enable": 1, "dialog": {"triAlarms": 1, "interval": 30}})", kText},
    {"/6182", R"({"chnid": 4, "enable": 1, "post_http_password": "p", "dialog": {"interval": 8, "triAlarms": 2}})",
     kJsonErrorAnswer, {}, camera_takes(REQ_ANPR_SETTINGS_SET)},
    {"/6183", R"({"cnt": 1, "plate": ["E1"]})", kText, {}, add_plate, "", qvpath::kAnprDatabase},
    {"/6184", R"({"cnt": 2, "plate": [["black", "A%201"], ["white", "B2"]]})", kJsonErrorAnswer, {}, plate_database,
     "", qvpath::kAnprDatabase},
    {"/6185", R"({"cnt": 1, "plate": [["E1", "visitor", "N%31"]]})", kText, {}, add_plate, "",
     qvpath::kAnprDatabase},
};

// Ties the table to the VideoE2E fixture, whose type the preparation steps rely on through their
// WebE2E parameter. A page is added to the check by giving it a row in the table.
QV_HELD_WRITE_TESTS(Video, VideoE2E, kVideoWrites)

} // namespace
