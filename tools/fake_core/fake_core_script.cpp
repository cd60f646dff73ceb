// Reader of the fake core's rule script:
//   {"rules": [{"code": N, "nth": K, "match": {"offset": O, "hex": "..."},
//               "replies": [{"code": M, "hex": "..." | ["...", ...] | "file": "...",
//                            "size": S, "delay_ms": D}],
//               "close": true}]}
// A reply's hex may be a list of records; "size" pads each with zeros to S bytes, so that a
// mostly empty record is written as its leading bytes.
// Every value is checked for its type first: json-c aborts on array calls over non-arrays.

#include <json-c/json.h>

#include <dirent.h>

#include <algorithm>
#include <climits>

#include "common/fileio.h"
#include "common/text.h"
#include "tools/fake_core/fake_core.h"

namespace {

// Turns script text into fc_rule values. Loading finds the file, or each file of a folder, and
// passes its text with a base folder to the parser, which walks rules, then replies, through small
// typed readers that separate a missing member from a wrong one. The first error ends the work:
// the message goes to err, the result is -1 and the caller's rule list is left empty. JSON values
// are borrowed from the root, which is released once after the walk.
constexpr int kMaxDelayMs = 3600 * 1000;
constexpr int kMaxPayload = 16 * 1024 * 1024;

// Returns a borrowed value. A missing key gives nullptr and leaves bad alone; a wrong type, JSON
// null included, gives nullptr and sets bad. bad is never reset here, so callers start it at false
// and test it after each call.
json_object *member(json_object *o, const char *key, json_type type, bool *bad)
{
    json_object *v = nullptr;
    if (!json_object_object_get_ex(o, key, &v))
        return nullptr;
    if (!json_object_is_type(v, type)) {
        *bad = true;
        return nullptr;
    }
    return v;
}

// An integer member within [lo, hi]; def when absent. false when present but wrong.
bool int_member(json_object *o, const char *key, int64_t lo, int64_t hi, int32_t def, int32_t *out)
{
    bool bad = false;
    json_object *v = member(o, key, json_type_int, &bad);
    if (bad)
        return false;
    if (!v) {
        *out = def;
        return true;
    }
    // Read as 64 bits so that the range test sees the real number: 3000000000 is refused here,
    // while a 32-bit read would clamp it to INT32_MAX and let it pass.
    int64_t x = json_object_get_int64(v);
    if (x < lo || x > hi)
        return false;
    *out = static_cast<int32_t>(x);
    return true;
}

// A missing key is a success with present false and out untouched, so a caller that needs the
// value must test present too.
bool hex_member(json_object *o, const char *key, std::string *out, bool *present)
{
    bool bad = false;
    json_object *v = member(o, key, json_type_string, &bad);
    *present = v != nullptr;
    if (bad)
        return false;
    if (!v)
        return true;
    // The length comes from json-c, not strlen, so a NUL escaped inside the string is seen as a
    // bad digit rather than as the end.
    return fc_unhex(json_object_get_string(v), static_cast<size_t>(json_object_get_string_len(v)), out);
}

// "hex" as one record or a list of them, each padded with zeros to size when size > 0.
bool hex_records(json_object *o, int32_t size, std::string *out, bool *present)
{
    out->clear();
    json_object *v = nullptr;
    *present = json_object_object_get_ex(o, "hex", &v);
    if (!*present)
        return true;
    bool list = json_object_is_type(v, json_type_array);
    // A single string runs through the loop as a list of one. An empty list is accepted and gives
    // an empty payload with present true.
    size_t n = list ? json_object_array_length(v) : 1;
    for (size_t i = 0; i < n; ++i) {
        json_object *piece = list ? json_object_array_get_idx(v, i) : v;
        std::string bytes;
        if (!json_object_is_type(piece, json_type_string) ||
            !fc_unhex(json_object_get_string(piece), static_cast<size_t>(json_object_get_string_len(piece)), &bytes))
            return false;
        if (size > 0) {
            // A record longer than size is refused, not cut. With size 4, ["01", "0203"] becomes
            // 01 00 00 00 02 03 00 00.
            if (bytes.size() > static_cast<size_t>(size))
                return false;
            bytes.resize(static_cast<size_t>(size), '\0');
        }
        // Tested before the append, so the joined payload never grows past kMaxPayload.
        if (out->size() + bytes.size() > static_cast<size_t>(kMaxPayload))
            return false;
        *out += bytes;
    }
    return true;
}

bool parse_reply(json_object *o, const char *base_dir, fc_reply *rep, std::string *err)
{
    if (!json_object_is_type(o, json_type_object)) {
        *err = "a reply is not an object";
        return false;
    }
    // Keeps an explicit code of 0 apart from a missing one, since int_member stores 0 for both.
    rep->code_set = json_object_object_get_ex(o, "code", nullptr) ? 1 : 0;
    if (!int_member(o, "code", INT32_MIN, INT32_MAX, 0, &rep->code) ||
        !int_member(o, "delay_ms", 0, kMaxDelayMs, 0, &rep->delay_ms)) {
        *err = "a reply's code or delay_ms is not a fitting integer";
        return false;
    }
    int32_t size = 0;
    // 0 can only mean that size is missing, because the lowest value accepted is 1.
    if (!int_member(o, "size", 1, kMaxPayload, 0, &size)) {
        *err = "a reply's size is not a fitting integer";
        return false;
    }
    bool has_hex = false, bad = false;
    if (!hex_records(o, size, &rep->payload, &has_hex)) {
        *err = "a reply's hex is not hex text, a list of it, or longer than its size";
        return false;
    }
    json_object *file = member(o, "file", json_type_string, &bad);
    // Padding happens only in hex_records, so size next to file would have no effect and is
    // refused.
    if (bad || (file && (has_hex || size))) {
        *err = "a reply has a bad file, or a file with hex or size";
        return false;
    }
    // A caller that passes no base_dir thereby forbids replies read from files.
    if (file && !base_dir) {
        *err = "reply files are not allowed here";
        return false;
    }
    if (file) {
        std::string path = json_object_get_string(file);
        // Relative names start at base_dir, not at the working directory: "a.bin" with base
        // "rules" opens "rules/a.bin". Absolute names are used as they are.
        if (!path.empty() && path[0] != '/')
            path = std::string(base_dir) + "/" + path;
        if (qv_read_file(path.c_str(), &rep->payload) != 0 || rep->payload.size() > static_cast<size_t>(kMaxPayload)) {
            *err = "cannot read reply file " + path;
            return false;
        }
    }
    return true;
}

bool parse_rule(json_object *o, const char *base_dir, fc_rule *rule, std::string *err)
{
    if (!json_object_is_type(o, json_type_object)) {
        *err = "a rule is not an object";
        return false;
    }
    bool bad = false;
    // Checked on its own first, because int_member would accept a missing code as 0.
    if (!member(o, "code", json_type_int, &bad)) {
        *err = "a rule has no integer code";
        return false;
    }
    // nth is stored as 0 when missing; a written value must be at least 1, so the two can't be
    // confused.
    if (!int_member(o, "code", INT32_MIN, INT32_MAX, 0, &rule->code) ||
        !int_member(o, "nth", 1, INT32_MAX, 0, &rule->nth)) {
        *err = "a rule's code or nth is not a fitting integer";
        return false;
    }
    json_object *match = member(o, "match", json_type_object, &bad);
    if (bad) {
        *err = "a rule's match is not an object";
        return false;
    }
    if (match) {
        bool has_hex = false;
        // offset may be left out and is then 0, but a match without hex is an error.
        if (!int_member(match, "offset", 0, kMaxPayload, 0, &rule->match_offset) ||
            !hex_member(match, "hex", &rule->match, &has_hex) || !has_hex) {
            *err = "a rule's match needs an offset and hex text";
            return false;
        }
    }
    json_object *close = member(o, "close", json_type_boolean, &bad);
    if (bad) {
        *err = "a rule's close is not true or false";
        return false;
    }
    rule->close = close && json_object_get_boolean(close);
    json_object *replies = member(o, "replies", json_type_array, &bad);
    if (bad) {
        *err = "a rule's replies is not an array";
        return false;
    }
    size_t n = replies ? json_object_array_length(replies) : 0;
    for (size_t i = 0; i < n; ++i) {
        // A fresh value for each reply, so nothing carries over from the one before, which was
        // moved away.
        fc_reply rep{};
        if (!parse_reply(json_object_array_get_idx(replies, i), base_dir, &rep, err))
            return false;
        rule->replies.push_back(std::move(rep));
    }
    return true;
}

} // namespace

// Decodes two digits to a byte, so "1f" gives 1 * 16 + 15 = 31. Odd length fails with out empty; a
// bad digit fails with the bytes before it still in out, so out counts only on success.
bool fc_unhex(const char *hex, size_t len, std::string *out)
{
    out->clear();
    if (len % 2)
        return false;
    out->reserve(len / 2);
    for (size_t i = 0; i < len; i += 2) {
        int hi = qv_hex_value(hex[i]), lo = qv_hex_value(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

std::string fc_hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Taken as unsigned: a negative char would index before the digits table. 0xa7 gives
    // digits[10] and digits[7], "a7".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

int fake_core_parse_script(const char *text, size_t len, const char *base_dir, std::vector<fc_rule> *rules,
                           std::string *err)
{
    rules->clear();
    // The tokener takes its length as an int, so a longer text is refused before the cast below.
    if (!text || len > INT_MAX) {
        *err = "no script";
        return -1;
    }
    json_tokener *tok = json_tokener_new();
    if (!tok) {
        *err = "out of memory";
        return -1;
    }
    json_object *root = json_tokener_parse_ex(tok, text, static_cast<int>(len));
    json_tokener_error jerr = json_tokener_get_error(tok);
    json_tokener_free(tok);
    // Truncated text also lands here, as the tokener then reports that it wants more input.
    // json_object_put accepts a null root.
    if (!root || jerr != json_tokener_success) {
        json_object_put(root);
        *err = "the script is not JSON";
        return -1;
    }
    int ret = 0;
    bool bad = false;
    json_object *list = json_object_is_type(root, json_type_object) ? member(root, "rules", json_type_array, &bad)
                                                                    : nullptr;
    if (!list) {
        *err = "the script has no \"rules\" array";
        ret = -1;
    }
    // Without a list n is 0, so the failure path skips the loop and still reaches the release of
    // root.
    size_t n = list ? json_object_array_length(list) : 0;
    for (size_t i = 0; ret == 0 && i < n; ++i) {
        fc_rule rule;
        if (!parse_rule(json_object_array_get_idx(list, i), base_dir, &rule, err))
            ret = -1;
        else
            rules->push_back(std::move(rule));
    }
    // The rules hold their own copies of strings and numbers, so the tree can go now.
    json_object_put(root);
    // All or nothing: rules parsed before the bad one are dropped as well.
    if (ret != 0)
        rules->clear();
    return ret;
}

namespace {

int load_one_script(const std::string &path, const std::string &dir, std::vector<fc_rule> *rules, std::string *err)
{
    std::string text;
    if (qv_read_file(path.c_str(), &text) != 0) {
        *err = "cannot read " + path;
        return -1;
    }
    if (fake_core_parse_script(text.data(), text.size(), dir.c_str(), rules, err) != 0) {
        *err = path + ": " + *err;
        return -1;
    }
    return 0;
}

} // namespace

int fake_core_load_script(const char *path, std::vector<fc_rule> *rules, std::string *err)
{
    rules->clear();
    if (!path) {
        *err = "no script";
        return -1;
    }
    // opendir doubles as the test for a folder. A path that doesn't exist also takes the file
    // branch and is reported there as unreadable.
    DIR *d = opendir(path);
    if (!d) {
        std::string dir(path);
        size_t slash = dir.rfind('/');
        // The script's own folder becomes the base: "a/b.json" gives "a", "b.json" gives ".", and
        // "/b.json" keeps the slash and gives "/".
        dir = slash == std::string::npos ? "." : dir.substr(0, slash == 0 ? 1 : slash);
        return load_one_script(path, dir, rules, err);
    }
    // A folder: its *.json files in name order, as one script.
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        // The length test keeps compare from starting before the string and drops a bare ".json";
        // other hidden files are skipped by the dot test.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0 && name[0] != '.')
            names.push_back(name);
    }
    closedir(d);
    // readdir promises no order; sorting makes the order of the joined rules the same on each run.
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        *err = std::string("no *.json script in ") + path;
        return -1;
    }
    for (const std::string &name : names) {
        // Parsing clears the list it is given, so each file fills its own part, which is then
        // appended.
        std::vector<fc_rule> part;
        if (load_one_script(std::string(path) + "/" + name, path, &part, err) != 0) {
            rules->clear();
            return -1;
        }
        rules->insert(rules->end(), part.begin(), part.end());
    }
    return 0;
}
