/*
 * Defines the test module's one relay row and its answer row, which share on_probe_cb, and ties
 * them together with CGI_MODULE.
 */
#include "tests/support/probe_module.h"

#include "webcgi/frontend/handler.h"

namespace {

void on_probe_cb(int count, const void *payload) { cgi_answer_first_record<probe_rec>(count, payload, kProbeFields); }

const WebResEntry kProbeWebRes[] = {
    CGI_RELAY("/probe", web_right::any_session, on_probe_ipc_callback, .code = REQ_PROBE_SET,
              .input = relay_input::record, .fields = &kProbeFields, .silence = CGI_ANSWER_JSON,
              .refusal = CGI_ANSWER_TEXT),
};
// The answer code is the request code plus 5000, here 9321.
const cgi_answer kProbeAnswers[] = {
    {REQ_PROBE_SET + 5000, sizeof(probe_rec), on_probe_cb, 0},
};

} // namespace

CGI_MODULE(probe, on_probe_ipc_callback, kProbeWebRes, kProbeAnswers)

namespace {
// Runs before main, so no test has to call it.
__attribute__((constructor)) void probe_init(void) { probe_webres_init(); }
__attribute__((destructor)) void probe_exit(void) { probe_webres_exit(); }
} // namespace
