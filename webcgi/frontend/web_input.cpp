#include "webcgi/frontend/web_input.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "webcgi/frontend/fields.h"

JsonPtr cgi_web_json(const char *data)
{
    if (!data || !*data)
        return nullptr;
    return JsonPtr(get_request_tokener_json_object(data));
}

JsonPtr cgi_web_object(const char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (req && !json_object_is_type(req.get(), json_type_object))
        return nullptr;
    return req;
}

int cgi_web_channel_text(const char *data, int *chn)
{
    // The whole text is the number: "1;..." or "1x" must not name channel 1.
    if (!data || !chn || !std::isdigit(static_cast<unsigned char>(data[0])))
        return -1;
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(data, &end, 10);
    if (errno != 0 || *end != '\0' || v < 0 || v > 63)
        return -1;
    *chn = static_cast<int>(v);
    return 0;
}

JsonPtr cgi_web_json(const char *data, int (*check)(json_object *))
{
    JsonPtr req = cgi_web_json(data);
    if (!req || (check && check(req.get()) != 0))
        return nullptr;
    return req;
}

int cgi_web_channel(json_object *req, const char *key)
{
    // Only a JSON integer names a channel: a text, a boolean or a fraction must not fall
    // on channel 0 or 1.
    int32_t chn;
    return cgi_json_int_in(qv_json_get(req, key), 0, 63, &chn) == 0 ? chn : -1;
}
