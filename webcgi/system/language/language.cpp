// Language files: a page's section of a language pack ("/json"), the list of offered
// languages ("/1001") and the upload target whose handler does nothing ("/1019").

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/fileio.h"
#include "common/paths.h"
#include "common/text.h"
#include "webcgi/frontend/common_services.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/system/system_maint.h"

#define LANG_CODE_MAX 64
#define LANG_PAGE_MAX 128
#define LANG_MARKER_MAX 128
#define LANG_LINE_MAX 1024
#define LANG_ANSWER_MAX 307200
// Fewest entries a new language list may hold: 18 are refused, 19 pass.
#define LANG_LIST_MIN 19

// Copies what follows the first occurrence of name, up to the next '&' or the end: "page=" in
// "lang=en&page=login" gives "login". A null text or a missing name leaves out empty. size must be
// at least 1, because out[0] is written before anything else.
void lang_query_value(const char *text, const char *name, char *out, size_t size)
{
    out[0] = '\0';
    const char *p = text ? std::strstr(text, name) : nullptr;
    if (!p)
        return;
    p += std::strlen(name);
    size_t n = std::strcspn(p, "&");
    if (n > size - 1)
        n = size - 1;
    std::memcpy(out, p, n);
    out[n] = '\0';
}

namespace {

// Appends what fits of text to the section, keeping room for the terminating NUL.
void section_add(std::string *out, const char *text)
{
    // The section never grows past LANG_ANSWER_MAX - 1 bytes, so this subtraction cannot wrap
    // below zero.
    size_t room = LANG_ANSWER_MAX - 1 - out->size();
    out->append(text, std::min(room, std::strlen(text)));
}

} // namespace

void on_get_lang_json(char *data)
{
    char lang[LANG_CODE_MAX], page[LANG_PAGE_MAX], sub[LANG_PAGE_MAX];
    lang_query_value(data, "lang=", lang, sizeof lang);
    lang_query_value(data, "page=", page, sizeof page);
    lang_query_value(data, "sub=", sub, sizeof sub);
    if (!page[0]) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "ERROR PAGE.");
        return;
    }
    // For page "login" the section opens at "{//login.json"; with sub "form" it opens at
    // "{//login=form.json". The first marker does not match the second line, since ".json" must
    // follow the page name directly.
    char start[LANG_MARKER_MAX], end[LANG_MARKER_MAX];
    if (sub[0]) {
        qv_format(start, sizeof start, "{//%s=%s.json", page, sub);
        qv_format(end, sizeof end, "}//%s=%s.json", page, sub);
    } else {
        qv_format(start, sizeof start, "{//%s.json", page);
        qv_format(end, sizeof end, "}//%s.json", page);
    }
    char device[LANG_CODE_MAX + sizeof qvpath::kLangDir + 8];
    FILE *f = nullptr;
    // lang becomes part of a file name, so it is checked before the path is built. A refused name,
    // a failed format and a file that does not open all leave f null and share one answer.
    if (maint_name_of(lang, "-_") && qv_format(device, sizeof device, "%s/%s.json", qvpath::kLangDir, lang) == 0)
        f = std::fopen(qv_path(device).c_str(), "re");
    if (!f) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "ERROR LANG.");
        return;
    }
    std::string out;
    char line[LANG_LINE_MAX];
    bool copying = false;
    while (std::fgets(line, sizeof line, f)) {
        // The marker lines are swapped for bare braces, since the text after the brace is not
        // JSON. Lines between them are copied as they are; one longer than 1023 bytes arrives in
        // several pieces.
        if (std::strstr(line, start)) {
            section_add(&out, "{\n");
            copying = true;
        } else if (std::strstr(line, end)) {
            section_add(&out, "\n}");
            break;
        } else if (copying) {
            section_add(&out, line);
        }
    }
    std::fclose(f);
    cgi_writeback_webserver(CGI_ANSWER_JSON, out.c_str());
}

// Returns 1 when defaultLan is non-empty text and list is a non-empty array whose entries each
// carry non-empty value and name texts and a boolean isDefault. The first miss ends the check with
// 0.
int check_language_list(const char *text)
{
    JsonPtr obj = cgi_web_json(text);
    if (!obj)
        return 0;
    json_object *def = qv_json_get(obj.get(), "defaultLan");
    json_object *list = qv_json_get(obj.get(), "list");
    if (!qv_json_is_text(def) || json_object_get_string_len(def) == 0 || !list ||
        !json_object_is_type(list, json_type_array) || qv_json_array_len(list) < 1)
        return 0;
    for (size_t i = 0; i < qv_json_array_len(list); i++) {
        json_object *e = qv_json_array_get(list, i);
        if (!json_object_is_type(e, json_type_object))
            return 0;
        for (const char *key : {"value", "name"}) {
            json_object *v = qv_json_get(e, key);
            if (!qv_json_is_text(v) || json_object_get_string_len(v) == 0)
                return 0;
        }
        // Only JSON true or false passes; 1 or "true" does not.
        json_object *d = qv_json_get(e, "isDefault");
        if (!d || !json_object_is_type(d, json_type_boolean))
            return 0;
    }
    return 1;
}

// Replaces the stored language list with the posted text. A refused body or a failed write returns
// without an answer; "OK" is sent only once the rename has succeeded.
void on_change_language(char *data)
{
    if (!check_language_list(data))
        return;
    // Parsed again because the check above gives only a verdict. It has already proved defaultLan
    // and list, so a length of 2 means that the top level holds nothing else.
    JsonPtr obj = cgi_web_json(data);
    if (!obj || json_object_object_length(obj.get()) != 2 ||
        qv_json_array_len(qv_json_get(obj.get(), "list")) < LANG_LIST_MIN)
        return;
    int lock = file_lock(qv_path(qvpath::kCgiLockFile).c_str());
    std::string bak = qv_path(qvpath::kLangListBak);
    // Written, synced and renamed under the lock: a reader sees the old list or the new one.
    int fd = ::open(bak.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        file_unlock(lock);
        return;
    }
    // The text is stored as it was posted, not serialised again, with a newline added.
    std::string text = std::string(data) + "\n";
    int ok = qv_write_all(fd, text.data(), text.size()) == 0 && ::fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even when the write
    // or fsync failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(bak.c_str(), qv_path(qvpath::kLangList).c_str()) != 0) {
        ::unlink(bak.c_str());
        file_unlock(lock);
        return;
    }
    file_unlock(lock);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

// The front end removes the stored upload after this handler.
void on_upload_temp_file(char *) {}
