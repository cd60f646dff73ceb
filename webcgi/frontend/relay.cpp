// Relay resources: input to payload, one request, the answer or the silence answer.

#include "webcgi/frontend/relay.h"

#include <cstring>
#include <memory>
#include <new>

#include "webcgi/frontend/cgi_log.h"
#include "webcgi/frontend/core_call.h"
#include "webcgi/frontend/web_input.h"

// The two channel inputs leave the switch with chn set and share the copy at the end; the other
// inputs return from their own case. Nothing is answered here, so cgi_relay_run can pick the
// answer from the kind of failure.
int cgi_relay_payload(const cgi_relay &relay, char *data, void *buf, uint32_t size)
{
    int32_t chn = -1;
    switch (relay.input) {
    case relay_input::none:
        return 0;
    case relay_input::chn_text:
        if (cgi_web_channel_text(data, &chn) != 0)
            return CGI_RELAY_REFUSED;
        break;
    case relay_input::chn_json: {
        JsonPtr req = cgi_web_json(data);
        if (!req)
            return CGI_RELAY_UNPARSED;
        chn = cgi_web_channel(req.get(), relay.key);
        if (chn < 0)
            return CGI_RELAY_REFUSED;
        break;
    }
    case relay_input::record: {
        if (!relay.fields || relay.fields->record_size > size)
            return CGI_RELAY_REFUSED;
        JsonPtr req = cgi_web_json(data);
        if (!req)
            return CGI_RELAY_UNPARSED;
        // The buffer from cgi_relay_run is uninitialised, so without this clearing leftover heap
        // bytes could go out wherever the fill sets nothing.
        std::memset(buf, 0, relay.fields->record_size);
        const char *bad = nullptr;
        if (cgi_fields_from_json(*relay.fields, req.get(), buf, &bad) != 0) {
            CGI_LOG("request %d refused: key \"%s\"", relay.code, bad ? bad : "");
            return CGI_RELAY_REFUSED;
        }
        return static_cast<int>(relay.fields->record_size);
    }
    case relay_input::built: {
        if (!relay.builder || relay.size > size)
            return CGI_RELAY_REFUSED;
        // A builder reads keys: a bare value would read as all keys absent and still send.
        JsonPtr req = cgi_web_object(data);
        if (!req)
            return CGI_RELAY_UNPARSED;
        std::memset(buf, 0, relay.size);
        int len = relay.builder(req.get(), buf);
        // A length past the record would send bytes beyond it.
        if (len == CGI_RELAY_REFUSED || (len > 0 && static_cast<uint32_t>(len) > relay.size)) {
            CGI_LOG("request %d refused", relay.code);
            return CGI_RELAY_REFUSED;
        }
        // Negative results other than CGI_RELAY_REFUSED all become quiet, even CGI_RELAY_UNPARSED.
        // A length of 0 passes through, and the request is still sent with an empty payload.
        return len < 0 ? CGI_RELAY_QUIET : len;
    }
    }
    if (size < sizeof chn)
        return CGI_RELAY_REFUSED;
    std::memcpy(buf, &chn, sizeof chn);
    return static_cast<int>(sizeof chn);
}

void cgi_relay_run(const cgi_relay &relay, char *data)
{
    // Room for exactly what the input fills: a built record, a mapped record or the 4 bytes of a
    // channel. A record relay without fields also gets 4 and is then refused by cgi_relay_payload.
    uint32_t size = relay.input == relay_input::built                    ? relay.size
                    : relay.input == relay_input::record && relay.fields ? relay.fields->record_size
                                                                          : 4;
    // A size of 0 still allocates one byte. A failed allocation gives null instead of throwing,
    // and the next line turns that into a refusal.
    std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[size ? size : 1]);
    int len = buf ? cgi_relay_payload(relay, data, buf.get(), size) : CGI_RELAY_REFUSED;
    if (len < 0) {
        // CGI_RELAY_QUIET lands in the last branch, so it ends the request without an answer.
        int kind = len == CGI_RELAY_UNPARSED ? relay.unparsed
                   : len == CGI_RELAY_REFUSED ? relay.refusal
                                              : CGI_ANSWER_NONE;
        if (kind != CGI_ANSWER_NONE)
            cgi_error_to_webserver(kind);
        return;
    }
    if (relay.wait == relay_wait::wait) {
        cgi_core_call(relay.dispatcher, relay.code, buf.get(), len, relay.silence);
        return;
    }
    cgi_core_notify(relay.dispatcher, relay.code, buf.get(), len);
    if (relay.sent[0])
        cgi_writeback_webserver(CGI_ANSWER_TEXT, relay.sent);
}
