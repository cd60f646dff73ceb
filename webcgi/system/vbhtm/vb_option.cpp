// "/vb.htm": maintenance options found by name through a 64-bucket hash over a static table.

#include "webcgi/system/vbhtm/vb_option.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/system/system.h"
#include "webcgi/system/system_maint.h"
#include "webcgi/system/oem/oem.h"

// Runs the options named in a request text. on_http_option counts the "=" signs, has ui_decodeing
// split the text into that many records, then looks each name up in an option_hash and calls its
// handler with the record. A bare name such as "softversion" skips the splitting and gets the
// value "1". The hash is built anew for each request, and handlers write their own answers.
#define REQ_SET_LANGUAGE 4000
// Must stay a power of two: hash_cal_value reduces the hash with an AND of this number less one.
#define HTTP_OPTION_BUCKETS 64

namespace {

// One option; next chains the entries that share a bucket.
struct http_option {
    const char *name;
    void (*handler)(const http_option_arg *arg);
    http_option *next;
};

// The language notice needs a callback argument, but nothing is done with a reply.
void on_setlang_callback(int, const sock_msg_head *, const void *) {}

void http_option_setlang(const http_option_arg *arg)
{
    // A value that does not start with a number becomes 0, as atoi has no other way to report it.
    int32_t lang = std::atoi(arg->value);
    cgi_core_notify(on_setlang_callback, REQ_SET_LANGUAGE, &lang, static_cast<int>(sizeof lang));
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void http_option_setdefault(const http_option_arg *) {}

void store_option_param(const char *key, const char *value)
{
    cgi_writeback_webserver(CGI_ANSWER_TEXT, set_param_value(qvpath::kDatabase, key, value) == 0 ? "OK" : "ERROR");
}

void http_option_decode(const http_option_arg *arg) { store_option_param("decode", arg->value); }

// The stored key differs from the option's name: "hotplug=1" writes "hdmihotplug".
void http_option_hotplug(const http_option_arg *arg) { store_option_param("hdmihotplug", arg->value); }

void http_option_oemclean(const http_option_arg *)
{
    cgi_writeback_webserver(CGI_ANSWER_TEXT, oem_clean() == 0 ? "OK" : "ERROR");
}

void http_option_softversion(const http_option_arg *)
{
    char version[256];
    get_param_value(qvpath::kDatabase, "software_version", version, sizeof version, "7x.7.0.9");
    cgi_writeback_webserver(CGI_ANSWER_TEXT, version);
}

// A name listed here still needs an entry in option_hash to run. The unfilled slots are empty
// strings, so an empty text matches too; it then finds no option and is answered "ERROR" rather
// than "PARAM ERROR".
const char kNoArg[10][HTTP_OPTION_FIELD] = {"oemclean", "velto", "debug", "softversion"};

// The buckets point into this object's own entries, so a copied object would still point into the
// one it was copied from.
struct option_hash {
    http_option entries[6] = {
        {"setlang", http_option_setlang, nullptr},       {"setdefault", http_option_setdefault, nullptr},
        {"decode", http_option_decode, nullptr},         {"hotplug", http_option_hotplug, nullptr},
        {"oemclean", http_option_oemclean, nullptr},     {"softversion", http_option_softversion, nullptr},
    };
    http_option *buckets[HTTP_OPTION_BUCKETS] = {};

    option_hash()
    {
        for (http_option &e : entries) {
            // Each entry goes to the head of its chain, so entries sharing a bucket are found in
            // reverse table order.
            http_option *&head = buckets[hash_cal_value(e.name)];
            e.next = head;
            head = &e;
        }
    }

    const http_option *find(const char *name) const
    {
        for (const http_option *e = buckets[hash_cal_value(name)]; e; e = e->next)
            if (std::strcmp(e->name, name) == 0)
                return e;
        return nullptr;
    }
};

} // namespace

int hash_cal_value(const char *s)
{
    uint32_t h = 0;
    // Bytes are read as unsigned, so characters above 127 hash alike whether or not char is
    // signed. "ab" gives 97 * 37 + 98 = 3687, and 3687 AND 63 is bucket 39.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
        h = h * 37u + *p;
    return static_cast<int>(h & (HTTP_OPTION_BUCKETS - 1));
}

int get_httpoption_argnum(const char *text)
{
    // "decode=1&hotplug=0" gives 2. The limit is the length ui_decodeing copies, so both look at
    // the same part of the text.
    int n = 0;
    for (int i = 0; text && i < HTTP_OPTION_TEXT_MAX && text[i]; i++)
        n += text[i] == '=';
    return n;
}

int is_httpoption_no_arg(const char *text)
{
    for (const auto &name : kNoArg)
        if (std::strcmp(text, name) == 0)
            return 1;
    return 0;
}

int ui_decodeing(const char *text, http_option_arg *records, int count)
{
    if (!text || count <= 0 || count > HTTP_OPTION_MAX)
        return -1;
    std::memset(records, 0, sizeof(http_option_arg) * static_cast<size_t>(count));
    char buf[HTTP_OPTION_TEXT_MAX + 1];
    qv_copy_text(buf, text);
    const char *p = buf;
    for (int i = 0; i < count && *p; i++) {
        size_t n = std::strcspn(p, "=");
        // At most 63 characters are copied, so the last byte stays 0 from the memset and ends the
        // text. The same holds for the value.
        if (n >= HTTP_OPTION_FIELD)
            return -1;
        std::memcpy(records[i].name, p, n);
        p += n;
        if (*p == '=') {
            p++;
            size_t v = std::strcspn(p, "&");
            if (v >= HTTP_OPTION_FIELD)
                return -1;
            std::memcpy(records[i].value, p, v);
            p += v;
        }
        // Steps over the separator so that the next record starts at its name: after "decode=1"
        // the next turn begins at "hotplug".
        if (*p == '&')
            p++;
    }
    return 0;
}

void on_http_option(char *data)
{
    if (!data) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "ERROR");
        return;
    }
    option_hash hash;
    http_option_arg records[HTTP_OPTION_MAX];
    int count;
    if (is_httpoption_no_arg(data)) {
        std::memset(records, 0, sizeof records);
        qv_copy_text(records[0].name, data);
        qv_copy_text(records[0].value, "1");
        count = 1;
    } else {
        count = get_httpoption_argnum(data);
        // More options than records would overrun them: refused like any bad text.
        if (count == 0 || count > HTTP_OPTION_MAX || ui_decodeing(data, records, count) != 0) {
            cgi_writeback_webserver(CGI_ANSWER_TEXT, "PARAM ERROR");
            return;
        }
    }
    // Options run in text order, each looked up just before its call, so those ahead of an unknown
    // name have already taken effect when "ERROR" is written.
    for (int i = 0; i < count; i++) {
        const http_option *opt = hash.find(records[i].name);
        if (!opt) {
            cgi_writeback_webserver(CGI_ANSWER_TEXT, "ERROR");
            return;
        }
        opt->handler(&records[i]);
    }
}
