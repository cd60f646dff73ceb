// Text rules and the request reader of the network pages.

#include "webcgi/network/net_input.h"

#include <arpa/inet.h>

#include <cstring>

#include "webcgi/frontend/fields.h"
#include "webcgi/frontend/json.h"

namespace {

// The unsigned view matters: bytes from 0x80 up, as in UTF-8 text, would be negative in a signed
// char and count as control bytes.
bool has_control(const char *s)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;
    return false;
}

// True for an empty text, so the host, server and mail rules accept "".
bool all_of(const char *s, bool (*ok)(unsigned char))
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
        if (!ok(*p))
            return false;
    return true;
}

bool alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool host_char(unsigned char c) { return alnum(c) || c == '.' || c == '-'; }
bool dev_char(unsigned char c) { return alnum(c) || c == '.' || c == '_' || c == '-'; }
bool mail_char(unsigned char c) { return c > 0x20 && c < 0x7f; }

bool is_addr(int family, const char *s)
{
    unsigned char buf[16];
    return inet_pton(family, s, buf) == 1;
}

// At most three digits keeps v at 999 or less, so it cannot overflow; "064" passes as 64, "129"
// fails.
bool is_prefix(const char *s)
{
    size_t n = std::strlen(s);
    if (n == 0 || n > 3)
        return false;
    int v = 0;
    for (size_t i = 0; i < n; i++) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    return v <= 128;
}

} // namespace

// Null and control bytes fail under every rule, free included, before the rule itself is looked
// at.
bool net_text_ok(net_text rule, const char *s)
{
    if (!s || has_control(s))
        return false;
    bool empty = *s == '\0';
    switch (rule) {
    case net_text::free:
        return true;
    case net_text::ipv4:
        return empty || is_addr(AF_INET, s);
    case net_text::ipv6:
        return empty || is_addr(AF_INET6, s);
    case net_text::prefix6:
        return empty || is_prefix(s);
    case net_text::host:
        return all_of(s, host_char);
    case net_text::server:
        // A colon is no host_char, so an IPv6 literal such as "::1" needs the second test; a
        // dotted IPv4 address passes the first.
        return all_of(s, host_char) || is_addr(AF_INET6, s);
    case net_text::mail:
        return all_of(s, mail_char);
    case net_text::address:
        return empty || is_addr(AF_INET, s) || is_addr(AF_INET6, s);
    case net_text::dev:
        // Unlike the other rules, this one refuses an empty text.
        return !empty && std::strlen(s) <= 15 && all_of(s, dev_char);
    }
    return false;
}

bool net_request::has(const char *key) const { return qv_json_get(obj_, key) != nullptr; }

// An absent key leaves *out and bad_ alone. A wrong type or range sets bad_ and also leaves *out,
// so the old value alone does not show that the request was good.
void net_request::int_opt(const char *key, int32_t *out, int64_t min, int64_t max)
{
    json_object *v = qv_json_get(obj_, key);
    if (!v)
        return;
    int32_t x;
    if (cgi_json_int_in(v, min, max, &x) != 0) {
        bad_ = true;
        return;
    }
    *out = x;
}

// Returns def for a refused value too, with only bad_ telling the difference; def itself is not
// held to min and max.
int32_t net_request::int_or(const char *key, int32_t def, int64_t min, int64_t max)
{
    int32_t v = def;
    int_opt(key, &v, min, max);
    return v;
}

// On a refused value the field keeps its former content and bad_ is set; bad_ is never cleared
// here, so one bad key marks the whole request.
void net_request::text_into(const char *key, char *field, size_t size, net_text rule, keep k)
{
    json_object *v = qv_json_get(obj_, key);
    if (!v) {
        if (k == keep::never)
            qv_copy_text(field, size, "");
        return;
    }
    if (!qv_json_is_text(v)) {
        bad_ = true;
        return;
    }
    const char *s = json_object_get_string(v);
    // Tested before the rule, so an empty text keeps the stored value even under a rule that
    // refuses "".
    if (k == keep::absent_or_empty && (!s || !*s))
        return;
    // The rule judges the whole text: a cut could turn a bad value into a passing one, and
    // a checked value that does not fit its field is refused, as its cut would be another
    // (or no) address or name. Free texts are cut.
    if (!net_text_ok(rule, s) || (rule != net_text::free && std::strlen(s) >= size)) {
        bad_ = true;
        return;
    }
    // Only free text can be cut here: under other rules a 16-byte field takes 15 characters, and
    // 16 were refused above.
    qv_copy_text(field, size, s);
}
