// Request JSON to analytics records and records to answer JSON.

#include "webcgi/video/analytics/vca_build.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "webcgi/video/analytics/vca_coord.h"
#include "webcgi/frontend/fields.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/frontend/json.h"

namespace {

// Reads request values; a present value of the wrong type marks the request refused.
struct vca_in {
    // Set on the first bad value and never cleared, so a caller can read every field and ask
    // result() once at the end.
    bool bad = false;

    // Absent and JSON null both read 0 without marking the request, so a page may leave a key out.
    // A value that is no 32-bit integer also reads 0 but sets bad, which lets the caller go on
    // filling the record before refusing it.
    int32_t value(json_object *v)
    {
        int32_t out = 0;
        if (!v || json_object_is_type(v, json_type_null))
            return 0;
        if (cgi_json_int_in(v, INT32_MIN, INT32_MAX, &out) != 0) {
            bad = true;
            return 0;
        }
        return out;
    }
    int32_t num(json_object *obj, const char *key) { return value(qv_json_get(obj, key)); }
    int32_t elem(json_object *arr, size_t i) { return value(qv_json_array_get(arr, i)); }

    // Absent, null and mistyped values give an empty text and not a null pointer, so callers can
    // copy or parse the result without a test. Only the mistyped one refuses the request.
    const char *str(json_object *v)
    {
        if (!v || json_object_is_type(v, json_type_null))
            return "";
        if (!qv_json_is_text(v)) {
            bad = true;
            return "";
        }
        return qv_json_text(v);
    }
    // The field is taken as a reference to an array, so its size comes with it and a plain pointer
    // does not compile.
    template <size_t N>
    void text(json_object *obj, const char *key, char (&field)[N])
    {
        qv_copy_text(field, str(qv_json_get(obj, key)));
    }
    // Brings the table-driven reads under the same flag: a bad key in a map refuses the request
    // just like one read by hand.
    void fields(const cgi_field_map &map, json_object *obj, void *rec)
    {
        if (cgi_fields_from_json(map, obj, rec) != 0)
            bad = true;
    }
    int result() const { return bad ? -1 : 0; }
};

// An integer field open to the full 32-bit range. A narrower range needs CGI_FIELD itself, as
// osdType has with 0 to 255.
#define VCA_INT(R, m, key) CGI_FIELD(R, m, key, 0, INT32_MIN, INT32_MAX)

// The keys each vca_event_info page takes besides "chnid", "copyChn" and the per-region
// part, in the order its query answers them. The region pages open with the region and
// close with the object type and polygon.
#define VCA_REGION_HEAD CGI_TEXT(vca_event_info, region, "region", 0), VCA_INT(vca_event_info, enable, "enable")
#define VCA_REGION_TAIL                                                                                              \
    VCA_INT(vca_event_info, objtype, "objtype"), CGI_TEXT(vca_event_info, polygonX, "polygonX", 0),                 \
        CGI_TEXT(vca_event_info, polygonY, "polygonY", 0)
// Serves region entrance and region exit alike; the two differ only in kind and request codes.
constexpr cgi_field kRegionList[] = {
    VCA_REGION_HEAD,
    VCA_INT(vca_event_info, sensitivity, "sensitivity"),
    VCA_REGION_TAIL,
};
constexpr cgi_field kMotionList[] = {
    VCA_REGION_HEAD,
    VCA_INT(vca_event_info, sensitivity, "sensitivity"),
    VCA_INT(vca_event_info, ignore_time, "ignore_time"),
    VCA_REGION_TAIL,
};
// Without region and polygon keys, in step with the false regions flag of this page's row in
// page_desc.
constexpr cgi_field kTamperList[] = {
    VCA_INT(vca_event_info, enable, "enable"),
    VCA_INT(vca_event_info, sensitivity, "sensitivity"),
};
constexpr cgi_field kLoiteringList[] = {
    VCA_REGION_HEAD,
    VCA_INT(vca_event_info, time, "time"),
    VCA_INT(vca_event_info, size, "size"),
    VCA_REGION_TAIL,
};
constexpr cgi_field kHumanList[] = {
    VCA_INT(vca_event_info, enable, "enable"),
    VCA_INT(vca_event_info, tracks, "tracks"),
};

// Holds what differs between the event pages, so reading and answering need no branch per page.
// Region exit is the one exception and is handled where the type is known.
struct event_page_desc {
    // Used in both directions: to read a set request and to write a query answer.
    cgi_field_map keys;
    bool regions;  // takes the per-region part
    int32_t kind;
    int32_t get_code;
    int32_t set_code;
};

// The enum's numeric value is the index, so the rows must stand in the order of vca_event_page,
// and a new page needs its row at the matching place. The argument must be one of the enumerators.
const event_page_desc &page_desc(vca_event_page page)
{
    static const event_page_desc kPages[] = {
        {cgi_fields(kRegionList, sizeof(vca_event_info)), true, VCA_REGION_ENTRANCE, REQ_VCA_REGION_ENTRANCE_GET,
         REQ_VCA_REGION_ENTRANCE_SET},
        {cgi_fields(kMotionList, sizeof(vca_event_info)), true, VCA_ADVANCED_MOTION, REQ_VCA_ADVANCED_MOTION_GET,
         REQ_VCA_ADVANCED_MOTION_SET},
        {cgi_fields(kTamperList, sizeof(vca_event_info)), false, VCA_TAMPER, REQ_VCA_TAMPER_GET, REQ_VCA_TAMPER_SET},
        {cgi_fields(kLoiteringList, sizeof(vca_event_info)), true, VCA_LOITERING, REQ_VCA_LOITERING_GET,
         REQ_VCA_LOITERING_SET},
        {cgi_fields(kHumanList, sizeof(vca_event_info)), false, VCA_HUMAN, REQ_VCA_HUMAN_GET, REQ_VCA_HUMAN_SET},
    };
    return kPages[static_cast<size_t>(page)];
}

// Polygons of one region from its element's "region" array: polygon 0, and 1..4 too when
// regionType taken as unsigned is above 1.
void fill_polygons(vca_in &in, vca_polygon (&poly)[VCA_POLYGONS], json_object *element, int32_t region_type)
{
    json_object *list = qv_json_get(element, "region");
    // Without an array the polygons keep what they held, which is zeros after begin().
    if (!list || !json_object_is_type(list, json_type_array))
        return;
    // The unsigned view makes negative types count as large ones: type 1 reads one polygon, type 2
    // reads VCA_POLYGONS, and -1, seen as 4294967295, reads VCA_POLYGONS too.
    int n = static_cast<uint32_t>(region_type) > 1 ? VCA_POLYGONS : 1;
    for (int j = 0; j < n; j++) {
        json_object *p = qv_json_array_get(list, static_cast<size_t>(j));
        in.text(p, "polygonX", poly[j].polygonX);
        in.text(p, "polygonY", poly[j].polygonY);
    }
}

// The per-region part that both region records share; fill_region reads a region's own
// scalars from its element.
template <class Rec, class Fill>
int fill_regions(Rec *rec, json_object *req, Fill fill_region)
{
    // Having nothing to read is a success here, not a refusal; the callers have already turned
    // null arguments away.
    if (!rec || !req)
        return 0;
    vca_in in;
    // Type and scene are stored before the early return below, so they reach the record even when
    // no region is read.
    rec->regionType = in.num(req, "regionType");
    rec->regionScene = in.num(req, "regionScene");
    json_object *info = qv_json_get(req, "regionInfo");
    // Type 0 or a missing "regionInfo" leaves the regions as the caller prepared them. The result
    // still counts, since the two numbers above may have been of the wrong type.
    if (rec->regionType == 0 || !info)
        return in.result();
    // Runs over all region slots of the record, not over the number of elements the page sent.
    for (int i = 0; i < VCA_REGIONS; i++) {
        json_object *element = qv_json_array_get(info, static_cast<size_t>(i));
        fill_region(in, rec->regionInfo[i], element);
        fill_polygons(in, rec->regionInfo[i].polygon, element, rec->regionType);
    }
    return in.result();
}

// Values of a stream box or point raised to 1: the cameras take no 0 coordinate.
int32_t at_least_1(int32_t v) { return v < 1 ? 1 : v; }

// A pair of the web frame to the stream, each value raised to 1.
void pair_from_web(int32_t w, int32_t h, int32_t x, int32_t y, int32_t *ox, int32_t *oy)
{
    // The raise follows the scaling, so a pair that scales to 0 and 300 is stored as 1 and 300.
    int a = 0, b = 0;
    vca_coord_from_web(w, h, x, y, &a, &b);
    *ox = at_least_1(a);
    *oy = at_least_1(b);
}

// Returns the caller's own buffer so the call can stand inside an argument list; the text lives
// only as long as that array.
const char *position_text(char (&buf)[64], int32_t a, int32_t b, int32_t c, int32_t d)
{
    std::snprintf(buf, sizeof buf, "%d;%d;%d;%d", a, b, c, d);
    return buf;
}

// Parses one piece of a position text as atoi does (leading spaces, a sign, digits up to the
// first other character), held to the 32-bit range.
int32_t piece_value(const char *s, const char *end)
{
    // A piece ends at a separator or a length limit and not at a terminator, so every read is
    // preceded by the test against end.
    while (s < end && std::isspace(static_cast<unsigned char>(*s)))
        s++;
    bool neg = false;
    // Takes a single sign: in "--5" the second one is no digit, and the piece reads 0.
    if (s < end && (*s == '+' || *s == '-'))
        neg = *s++ == '-';
    int64_t v = 0;
    for (; s < end && *s >= '0' && *s <= '9'; s++) {
        v = v * 10 + (*s - '0');
        // The magnitude is held at 2147483648 after each digit, so a long run of digits cannot
        // overflow the 64-bit sum. That is one above INT32_MAX, which lets -2147483648 come
        // through exactly.
        if (v > int64_t{INT32_MAX} + 1)
            v = int64_t{INT32_MAX} + 1;
    }
    v = neg ? -v : v;
    // Only the upper end still needs a limit. "-9999999999" was held at 2147483648 and negates to
    // INT32_MIN, while "9999999999" is cut to 2147483647 here.
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// Used for the set and for the answer. The regions and copyChn are not in it, so the set reads
// them separately and the answer does not carry them.
constexpr cgi_field kLeftRemoveList[] = {
    CGI_TEXT(vca_left_remove_info, region, "region", 0),
    VCA_INT(vca_left_remove_info, left_enable, "left_enable"),
    VCA_INT(vca_left_remove_info, remove_enable, "remove_enable"),
    VCA_INT(vca_left_remove_info, min_time, "min_time"),
    VCA_INT(vca_left_remove_info, sensitivity, "sensitivity"),
    CGI_TEXT(vca_left_remove_info, polygonX, "polygonX", 0),
    CGI_TEXT(vca_left_remove_info, polygonY, "polygonY", 0),
};
constexpr cgi_field_map kLeftRemoveKeys = cgi_fields(kLeftRemoveList, sizeof(vca_left_remove_info));

// Includes the stream size, which has to be in the record before the object box can be scaled.
constexpr cgi_field kSettingsList[] = {
    VCA_INT(vca_settings_info, fps, "fps"),
    VCA_INT(vca_settings_info, mode, "mode"),
    VCA_INT(vca_settings_info, installation, "installation"),
    VCA_INT(vca_settings_info, analysis, "analysis"),
    VCA_INT(vca_settings_info, width, "width"),
    VCA_INT(vca_settings_info, height, "height"),
};
constexpr cgi_field_map kSettingsKeys = cgi_fields(kSettingsList, sizeof(vca_settings_info));

// The counting settings the set takes as they are; the answer adds osdType in its place.
constexpr cgi_field kPeopleSetList[] = {
    VCA_INT(vca_people_info, width, "width"),
    VCA_INT(vca_people_info, height, "height"),
    VCA_INT(vca_people_info, osdEnable, "osdEnable"),
    VCA_INT(vca_people_info, osdFontSize, "osdFontSize"),
    VCA_INT(vca_people_info, osdTextPos, "osdTextPos"),
    VCA_INT(vca_people_info, sensitivity, "sensitivity"),
    VCA_INT(vca_people_info, lineNum, "lineNum"),
    VCA_INT(vca_people_info, triggerType, "triggerType"),
    VCA_INT(vca_people_info, triggerEnable, "triggerEnable"),
    VCA_INT(vca_people_info, totalAlarmEnable, "totalAlarmEnable"),
};
// The trigger and total alarm settings are taken by the set but not answered. osdType is missing
// from the set's list because the set keeps the low byte of the page's number, whereas this entry
// has a range of 0 to 255.
constexpr cgi_field kPeopleAnswerList[] = {
    VCA_INT(vca_people_info, width, "width"),
    VCA_INT(vca_people_info, height, "height"),
    VCA_INT(vca_people_info, osdEnable, "osdEnable"),
    VCA_INT(vca_people_info, osdFontSize, "osdFontSize"),
    VCA_INT(vca_people_info, osdTextPos, "osdTextPos"),
    CGI_FIELD(vca_people_info, osdType, "osdType", 0, 0, 255),
    VCA_INT(vca_people_info, sensitivity, "sensitivity"),
    VCA_INT(vca_people_info, lineNum, "lineNum"),
};

// Counting-line members answered as arrays of four, one element per line.
struct people_line_member {
    const char *key;
    // Some members are one byte and others 32 bits wide. A function per member widens each to
    // int32_t, so one loop can answer them all.
    int32_t (*get)(const vca_people_line &);
};
// The member's name is also the key in the answer, so renaming a member changes what the page
// receives. The lambda captures nothing and therefore converts to the plain function pointer.
#define VCA_LINE_MEMBER(m) {#m, [](const vca_people_line &l) -> int32_t { return l.m; }}
const people_line_member kPeopleLineMembers[] = {
    VCA_LINE_MEMBER(lineEnable),       VCA_LINE_MEMBER(autoResetEnable), VCA_LINE_MEMBER(direction),
    VCA_LINE_MEMBER(showCntEnable),    VCA_LINE_MEMBER(startX),          VCA_LINE_MEMBER(startY),
    VCA_LINE_MEMBER(stopX),            VCA_LINE_MEMBER(stopY),           VCA_LINE_MEMBER(autoResetWeekday),
    VCA_LINE_MEMBER(autoResetHour),    VCA_LINE_MEMBER(autoResetMin),    VCA_LINE_MEMBER(autoResetSec),
};


// Clears rec, then reads the channel and the keys of a map.
template <class R>
void begin(vca_in &in, json_object *req, R *rec, const cgi_field_map *keys)
{
    // The clear must come first: the region readers skip what the page leaves out, and those
    // places would otherwise keep old bytes.
    std::memset(rec, 0, sizeof *rec);
    rec->channel = in.num(req, "chnid");
    // A null map is for a caller that reads its keys by hand, as vca_line_from_json does.
    if (keys)
        in.fields(*keys, req, rec);
}

// Adds value under key, or releases it when there is no object to hold it.
void put_member(json_object *obj, const char *key, json_object *value)
{
    // Ownership of value ends here in both branches, so the caller must not use it afterwards. A
    // null value leaves the key out of the answer.
    if (obj && value)
        json_object_object_add(obj, key, value);
    else
        json_object_put(value);
}

// The caller owns the new object and may add to it, as vca_settings_answer does.
json_object *answer_of(const cgi_field_map &keys, const void *rec)
{
    json_object *obj = json_object_new_object();
    cgi_fields_to_json(keys, rec, obj);
    return obj;
}

} // namespace

// The type matters on the region page alone, whose table row holds the entrance code; any type but
// 0 asks for exit there.
int32_t vca_event_query_code(vca_event_page page, int32_t type)
{
    if (page == vca_event_page::region && type != 0)
        return REQ_VCA_REGION_EXIT_GET;
    return page_desc(page).get_code;
}

// Fills the record and tells the caller which action kind and which set request go with it.
// Scalars come from the page's map and regions from cgi_set_vca_common_info. A wrong value is
// reported only at the end, when kind and code are already written, so they are of use only after
// a result of 0.
int vca_event_from_json(vca_event_page page, json_object *req, vca_event_info *rec, int32_t *kind, int32_t *code)
{
    if (!req || !rec || !kind || !code)
        return -1;
    const event_page_desc &d = page_desc(page);
    vca_in in;
    begin(in, req, rec, &d.keys);
    // Read on every page, so a mistyped "type" refuses the request even where the value itself has
    // no effect.
    int32_t type = in.num(req, "type");
    *kind = d.kind;
    *code = d.set_code;
    // The region page is entrance for type 0 and exit for any other type, in its request
    // and in the actions it saves.
    if (page == vca_event_page::region && type != 0) {
        *kind = VCA_REGION_EXIT;
        *code = REQ_VCA_REGION_EXIT_SET;
    }
    // The region part works with a vca_in of its own, so its refusal has to be carried over into
    // this one.
    if (d.regions && cgi_set_vca_common_info(rec, req) != 0)
        in.bad = true;
    in.text(req, "copyChn", rec->copyChn);
    return in.result();
}

// Built from the map alone: the channel, copyChn and the per-region part are not answered.
json_object *vca_event_answer(vca_event_page page, const vca_event_info &rec)
{
    return answer_of(page_desc(page).keys, &rec);
}

// Supplies only the scalars of a region; fill_regions does the walk and the polygons. It does not
// clear the record, so the caller must have done that.
int cgi_set_vca_common_info(vca_event_info *rec, json_object *req)
{
    return fill_regions(rec, req, [](vca_in &in, vca_region_info &r, json_object *e) {
        r.enable = in.num(e, "enable");
        r.objType = in.num(e, "objType");
        // Unlike the two values above, an absent time is not written as 0; the region keeps what
        // it already holds.
        if (qv_json_get(e, "time"))
            r.time = in.num(e, "time");
    });
}

int cgi_set_left_remove_info(vca_left_remove_info *rec, json_object *req)
{
    return fill_regions(rec, req, [](vca_in &in, vca_left_remove_region &r, json_object *e) {
        // The keys inside a region are "leftEnable" and "removeEnable", while the top level of the
        // same page spells them "left_enable" and "remove_enable".
        r.leftEnable = in.num(e, "leftEnable");
        r.removeEnable = in.num(e, "removeEnable");
    });
}

// Reads up to four numbers in place, without copying or changing the text, and looks at no more
// than max_chars characters. "12;;-7" gives 12, 0, -7, 0: the empty piece reads 0, and the last
// place keeps its cleared value.
int vca_position_values(const char *text, size_t max_chars, int32_t out[4])
{
    if (!text || !out)
        return -1;
    // A short text leaves no value of an earlier line behind.
    for (int i = 0; i < 4; i++)
        out[i] = 0;
    const char *end = text;
    // The length is tested before the character, so nothing is read at or beyond max_chars.
    while (static_cast<size_t>(end - text) < max_chars && *end)
        end++;
    const char *p = text;
    // p may equal end after a closing separator. That last piece is empty, finds no further
    // separator and reads 0.
    for (int i = 0; i < 4 && p <= end; i++) {
        const char *sep = static_cast<const char *>(std::memchr(p, ';', static_cast<size_t>(end - p)));
        const char *stop = sep ? sep : end;
        out[i] = piece_value(p, stop);
        if (!sep)
            break;
        p = sep + 1;
    }
    return 0;
}

// The limit counts the whole text, separators included; a number that runs across it is read from
// its first digits only.
int vca_line_position(const char *text, int32_t out[4]) { return vca_position_values(text, 31, out); }
int vca_people_position(const char *text, int32_t out[4]) { return vca_position_values(text, 127, out); }

int vca_line_from_json(json_object *req, vca_line_info *rec)
{
    if (!req || !rec)
        return -1;
    vca_in in;
    begin(in, req, rec, nullptr);
    rec->enable = in.num(req, "enable");
    rec->objtype = in.num(req, "objtype");
    in.text(req, "copyChn", rec->copyChn);
    // The stream size the page sends back converts the lines; it is not sent on.
    int32_t w = in.num(req, "width"), h = in.num(req, "height");
    json_object *lines = qv_json_get(req, "line");
    for (int i = 0; i < VCA_LINES; i++) {
        json_object *e = qv_json_array_get(lines, static_cast<size_t>(i));
        vca_line_item &l = rec->line[i];
        int32_t v[4];
        // v needs no start value, because the parser clears it first. A line without a position
        // thus goes through the scaling as zeros, and pair_from_web stores at least 1 for each.
        vca_line_position(in.str(qv_json_get(e, "position")), v);
        pair_from_web(w, h, v[0], v[1], &l.x1, &l.y1);
        pair_from_web(w, h, v[2], v[3], &l.x2, &l.y2);
        l.direction = in.num(e, "direction");
    }
    return in.result();
}

// The caller owns the returned object. Line ends are scaled to the web frame but not raised to 1,
// unlike those of the counting and settings answers.
json_object *vca_line_answer(const vca_line_info &rec)
{
    json_object *obj = json_object_new_object();
    json_object *lines = json_object_new_array();
    for (int i = 0; lines && i < VCA_LINES; i++) {
        const vca_line_item &l = rec.line[i];
        int x1, y1, x2, y2;
        // Uses the size in the record, which is answered too, so that the page can send it back
        // for the opposite conversion.
        vca_coord_to_web(rec.width, rec.height, l.x1, l.y1, &x1, &y1);
        vca_coord_to_web(rec.width, rec.height, l.x2, l.y2, &x2, &y2);
        json_object *o = json_object_new_object();
        cgi_put_int(o, "direction", l.direction);
        char buf[64];
        cgi_put_str(o, "position", position_text(buf, x1, y1, x2, y2));
        json_object_array_add(lines, o);
    }
    put_member(obj, "line", lines);
    cgi_put_int(obj, "enable", rec.enable);
    cgi_put_int(obj, "width", rec.width);
    cgi_put_int(obj, "height", rec.height);
    cgi_put_int(obj, "objtype", rec.objtype);
    return obj;
}

// The page sends one array per property while the record holds one struct per line, so pass i
// gathers element i of every array. line_enabled tells the caller whether at least one counting
// line is switched on.
int vca_people_from_json(json_object *req, vca_people_info *rec, bool *line_enabled)
{
    if (!req || !rec || !line_enabled)
        return -1;
    *line_enabled = false;
    vca_in in;
    const cgi_field_map keys = cgi_fields(kPeopleSetList, sizeof *rec);
    begin(in, req, rec, &keys);
    // A larger number is cut, not refused: 257 is stored as 1.
    rec->osdType = static_cast<uint8_t>(in.num(req, "osdType"));
    json_object *total = qv_json_get(req, "totalAlarmThreshold");
    for (int k = 0; k < 4; k++)
        rec->totalAlarmThreshold[k] = in.elem(total, static_cast<size_t>(k));
    get_schedule_by_json_ipc(req, "effective", &rec->effective);
    in.text(req, "copyChn", rec->copyChn);

    auto arr = [&](const char *key) { return qv_json_get(req, key); };
    // These two differ from the plain number arrays: an element is a list of four thresholds in
    // the first and a position text in the second.
    json_object *thresholds = arr("alarmThreshold"), *positions = arr("position");
    for (int i = 0; i < VCA_LINES; i++) {
        auto at = [&](const char *key) { return in.elem(arr(key), static_cast<size_t>(i)); };
        vca_people_line &l = rec->line[i];
        // The flags are one byte each: the low byte of the page's value.
        l.lineEnable = static_cast<uint8_t>(at("lineEnable"));
        l.autoResetEnable = static_cast<uint8_t>(at("autoResetEnable"));
        l.direction = static_cast<uint8_t>(at("direction"));
        l.showCntEnable = static_cast<uint8_t>(at("showCntEnable"));
        // Tested after the cut to one byte, so a page value of 256 counts as off, in agreement
        // with the record.
        if (l.lineEnable)
            *line_enabled = true;
        l.autoResetWeekday = at("autoResetWeekday");
        l.autoResetHour = at("autoResetHour");
        l.autoResetMin = at("autoResetMin");
        l.autoResetSec = at("autoResetSec");
        l.alarmEnable = at("alarmEnable");
        json_object *t = qv_json_array_get(thresholds, static_cast<size_t>(i));
        for (int k = 0; k < 4; k++)
            l.alarmThreshold[k] = in.elem(t, static_cast<size_t>(k));
        // Counting-line ends go out as the page gives them.
        int32_t v[4];
        vca_people_position(in.str(qv_json_array_get(positions, static_cast<size_t>(i))), v);
        l.startX = v[0];
        l.startY = v[1];
        l.stopX = v[2];
        l.stopY = v[3];
    }
    return in.result();
}

// Gives line data back in the shape the set takes: an array per property with one element per
// line, then "position" with one text per line.
json_object *vca_people_answer(const vca_people_info &rec)
{
    json_object *obj = json_object_new_object();
    cgi_fields_to_json(cgi_fields(kPeopleAnswerList, sizeof rec), &rec, obj);
    for (const people_line_member &m : kPeopleLineMembers) {
        json_object *a = json_object_new_array();
        for (int i = 0; a && i < VCA_LINES; i++)
            json_object_array_add(a, json_object_new_int(m.get(rec.line[i])));
        // put_member takes the array over, also when it could not be created; in that case the key
        // is left out.
        put_member(obj, m.key, a);
    }
    json_object *pos = json_object_new_array();
    for (int i = 0; pos && i < VCA_LINES; i++) {
        const vca_people_line &l = rec.line[i];
        int x1, y1, x2, y2;
        vca_coord_to_web(rec.width, rec.height, l.startX, l.startY, &x1, &y1);
        vca_coord_to_web(rec.width, rec.height, l.stopX, l.stopY, &x2, &y2);
        char buf[64];
        // Raised after the scaling, so no line end reaches the page as 0 or less.
        position_text(buf, at_least_1(x1), at_least_1(y1), at_least_1(x2), at_least_1(y2));
        json_object_array_add(pos, json_object_new_string(buf));
    }
    put_member(obj, "position", pos);
    return obj;
}

int vca_left_remove_from_json(json_object *req, vca_left_remove_info *rec)
{
    if (!req || !rec)
        return -1;
    vca_in in;
    // Clears the record and reads the map, so it has to precede the regions and copyChn.
    begin(in, req, rec, &kLeftRemoveKeys);
    if (cgi_set_left_remove_info(rec, req) != 0)
        in.bad = true;
    in.text(req, "copyChn", rec->copyChn);
    return in.result();
}

json_object *vca_left_remove_answer(const vca_left_remove_info &rec)
{
    return answer_of(kLeftRemoveKeys, &rec);
}

int vca_settings_from_json(json_object *req, vca_settings_info *rec)
{
    if (!req || !rec)
        return -1;
    vca_in in;
    begin(in, req, rec, &kSettingsKeys);
    // The page sends an array, but only its first box is used; the answer wraps its single box the
    // same way.
    json_object *box = qv_json_array_get(qv_json_get(req, "position"), 0);
    // begin() has just read the size through kSettingsKeys; the four conversions below depend on
    // it.
    const int32_t w = rec->width, h = rec->height;
    pair_from_web(w, h, in.num(box, "minStartX"), in.num(box, "minStartY"), &rec->minStartX, &rec->minStartY);
    // Extents go through the same conversion as the start points, raise to 1 included, so a box
    // never gets a width or height of 0.
    pair_from_web(w, h, in.num(box, "minWidth"), in.num(box, "minHeight"), &rec->minWidth, &rec->minHeight);
    pair_from_web(w, h, in.num(box, "maxStartX"), in.num(box, "maxStartY"), &rec->maxStartX, &rec->maxStartY);
    pair_from_web(w, h, in.num(box, "maxWidth"), in.num(box, "maxHeight"), &rec->maxWidth, &rec->maxHeight);
    return in.result();
}

json_object *vca_settings_answer(const vca_settings_info &rec)
{
    json_object *obj = answer_of(kSettingsKeys, &rec);
    // Answered but not accepted by the set, hence added by hand and not listed in the shared map.
    cgi_put_int(obj, "vcaType", rec.vcaType);
    struct pair {
        const char *kx, *ky;
        int32_t x, y;
    };
    // The conversion takes two values at a time, so the keys are grouped by horizontal and
    // vertical partner.
    const pair pairs[] = {{"minStartX", "minStartY", rec.minStartX, rec.minStartY},
                          {"minWidth", "minHeight", rec.minWidth, rec.minHeight},
                          {"maxStartX", "maxStartY", rec.maxStartX, rec.maxStartY},
                          {"maxWidth", "maxHeight", rec.maxWidth, rec.maxHeight}};
    json_object *box = json_object_new_object();
    for (const pair &p : pairs) {
        int x, y;
        vca_coord_to_web(rec.width, rec.height, p.x, p.y, &x, &y);
        cgi_put_int(box, p.kx, at_least_1(x));
        cgi_put_int(box, p.ky, at_least_1(y));
    }
    json_object *list = json_object_new_array();
    // Either the list takes the box over or the box is released; a list without a box is still
    // answered, as an empty array.
    if (list && box)
        json_object_array_add(list, box);
    else
        json_object_put(box);
    put_member(obj, "position", list);
    return obj;
}

json_object *vca_support_answer(const vca_support_info &rec)
{
    json_object *obj = json_object_new_object();
    cgi_put_int(obj, "support", rec.support);
    cgi_put_int(obj, "type", rec.type);
    return obj;
}

int vca_people_reset_from_json(json_object *req, people_count_reset *rec)
{
    if (!req || !rec)
        return -1;
    std::memset(rec, 0, sizeof *rec);
    vca_in in;
    int32_t chn = in.num(req, "channel");
    rec->line = in.num(req, "line");
    rec->resetdb = in.num(req, "resetdb");
    // An absent channel reads 0 and passes, while 64 or -1 is refused. On refusal the record
    // already holds line and resetdb but still channel 0, so it must not be used after -1.
    if (in.bad || chn < 0 || chn > 63)
        return -1;
    rec->channel = chn;
    return 0;
}
