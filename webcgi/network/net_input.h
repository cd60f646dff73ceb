#pragma once
// Reading the network pages' requests: every text passes the rule of what it names before
// anything is stored or sent, integers must be JSON integers, and a request with one bad
// value changes nothing.

#include <json-c/json.h>

#include <cstddef>
#include <cstdint>

#include "common/text.h"

// What a text names. Every rule refuses control characters.
enum class net_text : uint8_t {
    free,      // any text without control characters
    ipv4,      // empty or a dotted IPv4 address
    ipv6,      // empty or an IPv6 address
    prefix6,   // empty or a prefix length 0..128
    host,      // letters, digits, "." and "-" (empty allowed)
    server,    // empty, a host name or an address
    mail,      // printable without blanks (empty allowed)
    address,   // empty or an IPv4 or IPv6 address
    dev,       // [A-Za-z0-9._-], 1 to 15 characters
};

// Whether text passes rule.
bool net_text_ok(net_text rule, const char *text);

// A request object and the first refusal met while reading it. Readers that meet a bad
// value leave their field alone and mark the request bad; the handler then answers its
// failure and stores nothing.
class net_request {
public:
    explicit net_request(json_object *obj) : obj_(obj) {}

    bool bad() const { return bad_; }
    json_object *obj() const { return obj_; }
    bool has(const char *key) const;

    // Integer key into *out when present (within [min, max]); absent leaves *out. A present
    // value that is not such an integer marks the request bad.
    void int_opt(const char *key, int32_t *out, int64_t min = INT32_MIN, int64_t max = INT32_MAX);
    // The same, absent giving def.
    int32_t int_or(const char *key, int32_t def, int64_t min = INT32_MIN, int64_t max = INT32_MAX);

    // Text key into field: absent gives "". A text under a rule other than free must fit
    // the field (its size less one); a free text is cut to it.
    template <size_t N>
    void text(const char *key, char (&field)[N], net_text rule = net_text::free)
    {
        text_into(key, field, N, rule, keep::never);
    }
    // Text key into field only when present.
    template <size_t N>
    void text_opt(const char *key, char (&field)[N], net_text rule = net_text::free)
    {
        text_into(key, field, N, rule, keep::absent);
    }
    // A stored credential: kept when the key is absent or empty.
    template <size_t N>
    void secret(const char *key, char (&field)[N], net_text rule = net_text::free)
    {
        text_into(key, field, N, rule, keep::absent_or_empty);
    }
    // A text that is not stored in a field (size as for a field), absent giving "".
    void text_buf(const char *key, char *buf, size_t size, net_text rule = net_text::free)
    {
        text_into(key, buf, size, rule, keep::never);
    }

    void refuse() { bad_ = true; }

private:
    enum class keep : uint8_t { never, absent, absent_or_empty };
    void text_into(const char *key, char *field, size_t size, net_text rule, keep k);

    json_object *obj_;
    bool bad_ = false;
};
